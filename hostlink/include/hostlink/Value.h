// The typed values that travel over the link: call arguments, answers and records by address.
// Byte blocks are not copied on the way in: a received block views the message buffer and
// shares its ownership, so a vertex block reaches the engine with a single copy from the socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace hostlink {

// Any failure of the link that reaches a caller: a dead connection, an error answer of the
// peer, or an answer of the wrong type.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The wire tags; their order matches the alternatives of Value.
enum class Tag : uint8_t {
  Void = 'v',
  Nil = 'n',
  Int32 = 'i',
  Int64 = 'q',
  UInt32 = 'I',
  UInt64 = 'Q',
  Float = 'f',
  Double = 'd',
  Bool = 'B',
  Char = 'c',
  String = 's',
  Bytes = 'b',
  StringArray = 'a',
  Record = 'r',
  Object = 'o',
};

struct Void {};
struct Nil {};  // the absent object: nil string, data or array

// A byte block: either a view with a keeper (received messages, caller-owned memory that
// outlives the call) or an owned vector.
class Bytes {
 public:
  Bytes() = default;
  static Bytes view(const void* data, size_t size, std::shared_ptr<const void> keeper = nullptr);
  static Bytes owning(std::vector<uint8_t> data);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::span<const uint8_t> span() const { return {data_, size_}; }
  std::vector<uint8_t> copy() const { return {data_, data_ + size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::shared_ptr<const void> keeper_;
};

// A link record in its wire form: the record kind and its fields packed little-endian.
struct RecordBytes {
  static constexpr size_t kMaxSize = 96;
  uint8_t kind = 0;
  uint8_t size = 0;
  std::array<uint8_t, kMaxSize> bytes{};
};

// An object exported by the sender of the message that carries the reference.
struct ObjectRef {
  uint32_t id = 0;
};

using Value = std::variant<Void, Nil, int32_t, int64_t, uint32_t, uint64_t, float, double, bool,
                           signed char, std::string, Bytes, std::vector<std::string>, RecordBytes,
                           ObjectRef>;

Tag tagOf(const Value& value);
const char* tagName(Tag tag);

// Typed read of a value; throws LinkError when the value holds another type.
template <class T>
const T& valueAs(const Value& value) {
  if (const T* held = std::get_if<T>(&value)) return *held;
  throw LinkError(std::string("unexpected value of type ") + tagName(tagOf(value)));
}

}  // namespace hostlink
