// Test-only read-back of an object's committed parameters, so that engine tests can check
// exactly what was set on the path tracer. Not part of the rendering API.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tracer/osp.h"

namespace tracer::inspect {

struct Param {
  OSPDataType type = OSP_UNKNOWN;
  std::vector<unsigned char> bytes;  // the value as set (for OSP_STRING, the characters)
  OSPObject object = nullptr;        // for object and data types

  template <typename T>
  T as() const {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
    return value;
  }
  std::string asString() const { return std::string(bytes.begin(), bytes.end()); }
};

struct DataView {
  OSPDataType type = OSP_UNKNOWN;
  uint64_t numItems[3] = {0, 0, 0};
  const void* items = nullptr;  // tightly packed elements
};

// The type name the object was created with ("perspective", "principled", "mesh", ...).
std::string objectType(OSPObject object);
// The parameter as of the last ospCommit, or nothing when it was not set or was removed.
std::optional<Param> committedParam(OSPObject object, const char* name);
// Names of all committed parameters, sorted.
std::vector<std::string> committedParamNames(OSPObject object);
// Element type, dimensions and items of a data array.
DataView dataView(OSPData data);
// Current reference count held by the application and by other objects.
int referenceCount(OSPObject object);
// Objects currently alive in the library (to find leaks in tests).
int liveObjectCount();
// Refuses Embree's allocations past `bytes` in all, as if memory ran out there (std::nullopt
// lifts the limit): for tests of what a scene too large to build does.
void limitEmbreeMemory(std::optional<int64_t> bytes);

}  // namespace tracer::inspect
