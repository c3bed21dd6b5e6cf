#include "core/DataArray.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "core/DataTypes.h"

namespace tracer {
namespace {
// Owned arrays larger than this are refused rather than risking an unbounded allocation.
constexpr uint64_t kMaxBytes = uint64_t(1) << 34;

bool totalBytes(const uint64_t numItems[3], size_t elementSize, uint64_t& bytes) {
  uint64_t count = 0;
  if (__builtin_mul_overflow(numItems[0], numItems[1], &count)) return false;
  if (__builtin_mul_overflow(count, numItems[2], &count)) return false;
  if (__builtin_mul_overflow(count, uint64_t(elementSize), &bytes)) return false;
  return bytes <= kMaxBytes;
}
}  // namespace

DataArray::DataArray(OSPDataType type, const uint64_t numItems[3])
    : Object(OSP_DATA, "data"), type_(type), elementSize_(sizeOfType(type)),
      isObjects_(isObjectType(type)) {
  for (int d = 0; d < 3; ++d) numItems_[d] = numItems[d];
}

DataArray* DataArray::createOwned(OSPDataType type, const uint64_t numItems[3]) {
  uint64_t bytes = 0;
  if (sizeOfType(type) == 0 || !totalBytes(numItems, sizeOfType(type), bytes)) {
    warn("ospNewData: unsupported element type or size");
    return nullptr;
  }
  auto* data = new (std::nothrow) DataArray(type, numItems);
  if (!data) return nullptr;
  try {
    if (data->isObjects_) {
      data->handles_.resize(data->size());
    } else {
      data->owned_ = allocateElementStorage(bytes);
      if (!data->owned_) throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    warn("ospNewData: out of memory");
    data->release();
    return nullptr;
  }
  return data;
}

DataArray* DataArray::createShared(const void* memory, OSPDataType type,
                                   const uint64_t numItems[3], const int64_t byteStride[3],
                                   OSPDeleterCallback deleter, const void* userData) {
  uint64_t bytes = 0;
  if (!memory || sizeOfType(type) == 0 || !totalBytes(numItems, sizeOfType(type), bytes)) {
    warn("ospNewSharedData: no memory, unsupported element type or size");
    return nullptr;
  }
  auto* data = new DataArray(type, numItems);
  data->shared_ = static_cast<const unsigned char*>(memory);
  data->stride_[0] = byteStride[0] ? byteStride[0] : int64_t(data->elementSize_);
  data->stride_[1] = byteStride[1] ? byteStride[1] : data->stride_[0] * int64_t(numItems[0]);
  data->stride_[2] = byteStride[2] ? byteStride[2] : data->stride_[1] * int64_t(numItems[1]);
  data->deleter_ = deleter;
  data->userData_ = userData;
  if (data->isObjects_) {
    // The handles are read once: the array keeps those objects alive, whatever the caller
    // later writes to its memory.
    data->handles_.resize(data->size());
    for (uint64_t i = 0; i < data->size(); ++i)
      std::memcpy(&data->handles_[i], data->element(i), sizeof(Object*));
    data->holdDistinctObjects();
  }
  return data;
}

DataArray::~DataArray() {
  if (deleter_) deleter_(userData_, shared_);
}

const unsigned char* DataArray::element(uint64_t i) const {
  if (!shared_) {
    if (isObjects_) return reinterpret_cast<const unsigned char*>(&handles_[i]);
    return owned_.get() + i * elementSize_;
  }
  const uint64_t x = i % numItems_[0];
  const uint64_t rest = i / numItems_[0];
  const uint64_t y = rest % numItems_[1];
  const uint64_t z = rest / numItems_[1];
  return shared_ + int64_t(x) * stride_[0] + int64_t(y) * stride_[1] + int64_t(z) * stride_[2];
}

const void* DataArray::packedMemory() const {
  if (isObjects_) return nullptr;
  if (!shared_) return owned_.get();
  const int64_t element = int64_t(elementSize_);
  const bool tight = stride_[0] == element && stride_[1] == element * int64_t(numItems_[0]) &&
                     stride_[2] == stride_[1] * int64_t(numItems_[1]);
  return tight ? shared_ : nullptr;
}

const void* DataArray::packedItems() const {
  if (isObjects_) return handles_.data();
  if (!shared_) return owned_.get();
  std::lock_guard lock(packedMutex_);
  if (packedCache_.empty() && size() > 0) {
    packedCache_.resize(size() * elementSize_);
    for (uint64_t i = 0; i < size(); ++i)
      std::memcpy(packedCache_.data() + i * elementSize_, element(i), elementSize_);
  }
  return packedCache_.data();
}

bool DataArray::copyFrom(const DataArray& source, const uint64_t destinationIndex[3]) {
  if (source.type_ != type_ || shared_) return false;
  for (int d = 0; d < 3; ++d) {
    if (destinationIndex[d] > numItems_[d] ||
        source.numItems_[d] > numItems_[d] - destinationIndex[d])
      return false;
  }
  // The usual whole-array copy of packed elements is one block.
  const void* packed = source.packedMemory();
  const bool whole = packed && !isObjects_ && size() > 0 && source.size() == size();
  // A committed state holds the current storage: it keeps it, and this array writes on a copy.
  if (owned_ && owned_.use_count() > 1) {
    std::shared_ptr<unsigned char[]> fresh = allocateElementStorage(size() * elementSize_);
    if (!fresh) return false;
    if (!whole) std::memcpy(fresh.get(), owned_.get(), size() * elementSize_);
    owned_ = std::move(fresh);
  }
  if (whole) {
    std::memcpy(owned_.get(), packed, size() * elementSize_);
    return true;
  }
  for (uint64_t z = 0; z < source.numItems_[2]; ++z) {
    for (uint64_t y = 0; y < source.numItems_[1]; ++y) {
      for (uint64_t x = 0; x < source.numItems_[0]; ++x) {
        const uint64_t from = x + source.numItems_[0] * (y + source.numItems_[1] * z);
        const uint64_t to = (x + destinationIndex[0]) +
                            numItems_[0] * ((y + destinationIndex[1]) +
                                            numItems_[1] * (z + destinationIndex[2]));
        if (isObjects_) {
          handles_[to] = source.handles_[from];
        } else {
          std::memcpy(owned_.get() + to * elementSize_, source.element(from), elementSize_);
        }
      }
    }
  }
  if (isObjects_) holdDistinctObjects();
  return true;
}

void DataArray::holdDistinctObjects() {
  // Neighbouring elements often repeat (a mesh's triangles in one material): skipping runs
  // first leaves little to sort.
  std::vector<Object*> distinct;
  for (Object* object : handles_)
    if (object && (distinct.empty() || distinct.back() != object)) distinct.push_back(object);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<Ref<Object>> held;
  held.reserve(distinct.size());
  for (Object* object : distinct) held.emplace_back(object);
  // The new references are taken before the old ones go, so an object kept by both survives.
  held_.swap(held);
}

}  // namespace tracer
