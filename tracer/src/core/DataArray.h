// Data arrays: 1-D to 3-D arrays of one element type, either wrapping caller memory
// (ospNewSharedData) or owned by the library (ospNewData, filled by ospCopyData).
// Arrays of objects keep every element alive. An owned array's storage can be held
// by committed states (items()); writing into the array afterwards gives it fresh storage
// first, so a committed state never changes under a frame.
#pragma once

#include <cstring>
#include <vector>

#include "core/Object.h"
#include "core/SharedItems.h"

namespace tracer {

class DataArray : public Object {
 public:
  // An owned array, zero-filled. Returns null when the size is unusable.
  static DataArray* createOwned(OSPDataType type, const uint64_t numItems[3]);
  // A view of caller memory; a zero stride means tightly packed.
  static DataArray* createShared(const void* memory, OSPDataType type, const uint64_t numItems[3],
                                 const int64_t byteStride[3], OSPDeleterCallback deleter,
                                 const void* userData);
  ~DataArray() override;

  OSPDataType elementType() const { return type_; }
  uint64_t numItems(int dim) const { return numItems_[dim]; }
  uint64_t size() const { return numItems_[0] * numItems_[1] * numItems_[2]; }
  size_t elementSize() const { return elementSize_; }
  bool holdsObjects() const { return isObjects_; }
  // Made over the application's memory by ospNewSharedData.
  bool isShared() const { return shared_ != nullptr; }

  // Element i of the array read as a flat sequence (first dimension fastest).
  const unsigned char* element(uint64_t i) const;
  Object* objectAt(uint64_t i) const { return handles_[i]; }
  // The elements in place when they lie tightly packed (owned arrays, and shared ones without
  // gaps), so that readers can take them without a copy; null otherwise and for objects.
  const void* packedMemory() const;
  // The elements as a tightly packed copy; empty when T does not match the element size.
  template <typename T>
  std::vector<T> toVector() const {
    std::vector<T> out;
    if (sizeof(T) != elementSize_ || isObjects_) return out;
    out.resize(size());
    if (const void* packed = packedMemory()) {
      std::memcpy(out.data(), packed, out.size() * sizeof(T));
      return out;
    }
    for (uint64_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], element(i), sizeof(T));
    return out;
  }
  // The elements for a committed state to keep: an owned array's own storage (no copy), or a
  // packed copy of caller memory, which may change after the commit. Empty when T does not
  // match the element size or the array holds objects.
  template <typename T>
  SharedItems<T> items() const {
    if (sizeof(T) != elementSize_ || isObjects_) return {};
    if (!shared_) return SharedItems<T>(owned_, size());
    return SharedItems<T>::copyOf(static_cast<const T*>(packedItems()), size());
  }
  // Tightly packed elements (object arrays as raw handles), for read-back.
  const void* packedItems() const;

  // Copies all of source into this array starting at the given index; false when the
  // types differ or the source does not fit.
  bool copyFrom(const DataArray& source, const uint64_t destinationIndex[3]);

 private:
  DataArray(OSPDataType type, const uint64_t numItems[3]);

  OSPDataType type_;
  size_t elementSize_ = 0;
  uint64_t numItems_[3] = {0, 0, 0};
  bool isObjects_ = false;
  // Owned storage (with kReadSlack spare bytes), or the caller's memory with strides.
  std::shared_ptr<unsigned char[]> owned_;
  const unsigned char* shared_ = nullptr;
  int64_t stride_[3] = {0, 0, 0};
  OSPDeleterCallback deleter_ = nullptr;
  const void* userData_ = nullptr;
  // Takes one reference to each distinct object in handles_ and drops those held before.
  void holdDistinctObjects();

  // The elements of an object array as bare handles (element(), packedItems()), and one
  // reference to each distinct object among them. A per-triangle material list names the same
  // few materials thousands of times; a reference per element would have every thread that
  // builds meshes side by side write to those few materials' counts.
  std::vector<Object*> handles_;
  std::vector<Ref<Object>> held_;
  mutable std::vector<unsigned char> packedCache_;
  mutable std::mutex packedMutex_;
};

}  // namespace tracer
