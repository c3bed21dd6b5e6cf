// Reading committed path-tracer parameters back in the engine's tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tracer/inspect.h"

using Vec3 = std::array<float, 3>;

inline bool HasParam(OSPObject object, const char* name) {
  return tracer::inspect::committedParam(object, name).has_value();
}

// The parameter's value; a test failure (and a zero value) when it is missing.
template <typename T>
T ParamAs(OSPObject object, const char* name) {
  const auto param = tracer::inspect::committedParam(object, name);
  if (!param) {
    ADD_FAILURE() << "parameter \"" << name << "\" is not set";
    return T{};
  }
  return param->as<T>();
}

inline float FloatParam(OSPObject object, const char* name) { return ParamAs<float>(object, name); }
inline Vec3 Vec3Param(OSPObject object, const char* name) { return ParamAs<Vec3>(object, name); }

inline OSPObject ObjectParam(OSPObject object, const char* name) {
  const auto param = tracer::inspect::committedParam(object, name);
  if (!param) {
    ADD_FAILURE() << "parameter \"" << name << "\" is not set";
    return nullptr;
  }
  return param->object;
}

// The objects of an array parameter, in order.
inline std::vector<OSPObject> ObjectList(OSPObject object, const char* name) {
  OSPObject data = ObjectParam(object, name);
  if (!data) return {};
  const tracer::inspect::DataView view = tracer::inspect::dataView(data);
  const auto* items = static_cast<const OSPObject*>(view.items);
  return {items, items + view.numItems[0] * view.numItems[1] * view.numItems[2]};
}

// The items of an array parameter as elements of type T.
template <typename T>
std::vector<T> ArrayParam(OSPObject object, const char* name) {
  OSPObject data = ObjectParam(object, name);
  if (!data) return {};
  const tracer::inspect::DataView view = tracer::inspect::dataView(data);
  const auto* items = static_cast<const T*>(view.items);
  return {items, items + view.numItems[0] * view.numItems[1] * view.numItems[2]};
}

MATCHER_P2(Vec3Near, expected, tolerance, "") {
  for (int i = 0; i < 3; ++i)
    if (!(std::abs(arg[i] - expected[i]) <= tolerance)) return false;
  return true;
}
