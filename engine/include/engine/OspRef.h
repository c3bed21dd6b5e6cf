// One counted reference to a path-tracer object. Every list, map entry and engine field that
// keeps a handle holds it through this, so a handle is released exactly once, by whoever holds
// it when the holder goes, and copies of a holder retain rather than share a raw pointer.
#pragma once

#include <utility>

#include "tracer/osp.h"

namespace engine {

class OspRef {
 public:
  OspRef() = default;
  // Adopts the reference that an ospNew... call returned.
  explicit OspRef(OSPObject adopted) : object_(adopted) {}
  OspRef(const OspRef& other) : object_(other.object_) {
    if (object_) ospRetain(object_);
  }
  OspRef(OspRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  OspRef& operator=(OspRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~OspRef() { reset(); }

  // A further reference to an object someone else holds.
  static OspRef retain(OSPObject object) {
    if (object) ospRetain(object);
    return OspRef(object);
  }

  // Drops the held reference, then adopts `adopted` (which may be null).
  void reset(OSPObject adopted = nullptr) {
    OSPObject old = std::exchange(object_, adopted);
    if (old) ospRelease(old);
  }

  OSPObject get() const { return object_; }
  operator OSPObject() const { return object_; }  // NOLINT: a handle is used where a handle goes

 private:
  OSPObject object_ = nullptr;
};

}  // namespace engine
