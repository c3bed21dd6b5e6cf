// The root of every API object: a reference count and a bag of named, typed parameters.
// Parameters set by the application wait in the pending bag; ospCommit copies them to the
// committed bag and lets the concrete type turn them into its internal state. Rendering reads
// only that state, so setting a parameter during a frame can never tear what the frame sees.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "tracer/osp.h"

namespace tracer {

using Object = OSPManagedObject_t;
class DataArray;

// Intrusive owning handle: retains on copy, releases on destruction.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) { retain(); }
  Ref(const Ref& other) : object_(other.object_) { retain(); }
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  template <typename U>
  Ref(const Ref<U>& other) : object_(other.get()) {  // NOLINT: upcast like a raw pointer
    retain();
  }
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void retain() {
    if (object_) object_->retain();
  }
  T* object_ = nullptr;
};

struct Param {
  OSPDataType type = OSP_UNKNOWN;
  std::vector<unsigned char> bytes;  // the value as set; for OSP_STRING the characters
  Ref<Object> object;                // for object-typed parameters (data arrays included)
};

// Typed read access to a committed parameter bag. A parameter of the wrong type reads as
// absent, as OSPRay ignores it; scalar numbers convert between int, uint, float and bool
// because applications mix them freely for flags and counts.
class Params {
 public:
  const Param* find(const std::string& name) const;
  bool has(const std::string& name) const { return find(name) != nullptr; }

  float getFloat(const std::string& name, float fallback) const;
  int getInt(const std::string& name, int fallback) const;
  uint32_t getUInt(const std::string& name, uint32_t fallback) const;
  bool getBool(const std::string& name, bool fallback) const;
  vec2f getVec2f(const std::string& name, vec2f fallback) const;
  vec3f getVec3f(const std::string& name, vec3f fallback) const;
  // Accepts a vec3f too, with the given alpha.
  vec4f getVec4f(const std::string& name, vec4f fallback) const;
  std::optional<affine3f> getAffine3f(const std::string& name) const;
  std::string getString(const std::string& name, const std::string& fallback) const;
  Object* getObject(const std::string& name) const;
  template <typename T>
  T* get(const std::string& name) const {
    return dynamic_cast<T*>(getObject(name));
  }
  DataArray* getData(const std::string& name) const;

  std::map<std::string, Param, std::less<>> items;
};

// Holds the latest committed state of an object for readers on other threads.
template <typename State>
class Published {
 public:
  std::shared_ptr<const State> get() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void set(std::shared_ptr<const State> state) {
    std::lock_guard lock(mutex_);
    state_.swap(state);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const State> state_;
};

// Number of objects alive in the library, for leak checks.
int liveObjects();

// Prints a warning for the application developer; the API reports nothing else.
void warn(const std::string& message);

}  // namespace tracer

struct OSPManagedObject_t {
 public:
  OSPManagedObject_t(OSPDataType kind, std::string typeName);
  virtual ~OSPManagedObject_t();
  OSPManagedObject_t(const OSPManagedObject_t&) = delete;
  OSPManagedObject_t& operator=(const OSPManagedObject_t&) = delete;

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  int referenceCount() const { return refs_.load(std::memory_order_relaxed); }

  OSPDataType kind() const { return kind_; }
  const std::string& typeName() const { return typeName_; }

  void setParam(const char* name, OSPDataType type, const void* value);
  void removeParam(const char* name);
  void commit();
  tracer::Params committedParams() const;

 protected:
  // Reads the committed parameters into the object's internal state.
  virtual void onCommit(const tracer::Params&) {}

 private:
  std::atomic<int> refs_{1};
  OSPDataType kind_;
  std::string typeName_;
  // Before a change after a commit, the pending bag takes the committed one back.
  void reopenPending();

  mutable std::mutex paramMutex_;
  std::mutex commitMutex_;
  tracer::Params pending_;
  tracer::Params committed_;
  // The pending bag went to the committed one as it was and no parameter changed since: most
  // objects are committed once, and their bag then moves instead of being copied.
  bool pendingInCommitted_ = false;
};
