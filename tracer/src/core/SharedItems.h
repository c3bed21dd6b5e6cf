// Read-only elements held by shared ownership. Committed states keep an owned data array's
// storage this way instead of copying it: the parameters and the state then hold one copy
// between them, and Embree reads it in place.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace tracer {

// Embree reads vertex positions 16 bytes at a time, past the last element's 12: every block
// of element storage ends with this many spare zero bytes so it can go to Embree as it is.
constexpr size_t kReadSlack = 16;

// Zero-filled storage for `bytes` bytes and the slack; null when out of memory.
inline std::shared_ptr<unsigned char[]> allocateElementStorage(size_t bytes) {
  try {
    return std::make_shared<unsigned char[]>(bytes + kReadSlack);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <typename T>
class SharedItems {
 public:
  SharedItems() = default;
  SharedItems(std::shared_ptr<const unsigned char[]> storage, size_t count)
      : storage_(std::move(storage)), count_(storage_ ? count : 0) {}

  // A copy of `count` elements in storage of its own (empty when out of memory).
  static SharedItems copyOf(const T* items, size_t count) {
    std::shared_ptr<unsigned char[]> storage = allocateElementStorage(count * sizeof(T));
    if (storage && count > 0) std::memcpy(storage.get(), items, count * sizeof(T));
    return SharedItems(std::move(storage), count);
  }

  const T* data() const { return reinterpret_cast<const T*>(storage_.get()); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const T& operator[](size_t i) const { return data()[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + count_; }

 private:
  std::shared_ptr<const unsigned char[]> storage_;
  size_t count_ = 0;
};

}  // namespace tracer
