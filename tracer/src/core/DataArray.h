// Data arrays: 1-D to 3-D arrays of one element type, either wrapping caller memory
// (ospNewSharedData) or owned by the library (ospNewData, filled by ospCopyData).
// Arrays of objects hold a reference to every element.
#pragma once

#include <cstring>
#include <vector>

#include "core/Object.h"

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

  // Element i of the array read as a flat sequence (first dimension fastest).
  const unsigned char* element(uint64_t i) const;
  Object* objectAt(uint64_t i) const { return objects_[i].get(); }
  // The elements as a tightly packed copy; empty when T does not match the element size.
  template <typename T>
  std::vector<T> toVector() const {
    std::vector<T> out;
    if (sizeof(T) != elementSize_ || isObjects_) return out;
    out.resize(size());
    for (uint64_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], element(i), sizeof(T));
    return out;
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
  // Owned storage, or the caller's memory with strides.
  std::vector<unsigned char> owned_;
  const unsigned char* shared_ = nullptr;
  int64_t stride_[3] = {0, 0, 0};
  OSPDeleterCallback deleter_ = nullptr;
  const void* userData_ = nullptr;
  // One reference per element of an object array; the raw handles mirror them for read-back.
  std::vector<Ref<Object>> objects_;
  std::vector<Object*> rawObjects_;
  mutable std::vector<unsigned char> packedCache_;
  mutable std::mutex packedMutex_;
};

}  // namespace tracer
