#include "hostlink/Value.h"

namespace hostlink {

Bytes Bytes::view(const void* data, size_t size, std::shared_ptr<const void> keeper) {
  Bytes bytes;
  bytes.data_ = static_cast<const uint8_t*>(data);
  bytes.size_ = size;
  bytes.keeper_ = std::move(keeper);
  return bytes;
}

Bytes Bytes::owning(std::vector<uint8_t> data) {
  auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  return view(owned->data(), owned->size(), owned);
}

Tag tagOf(const Value& value) {
  static constexpr Tag kTags[] = {Tag::Void,   Tag::Nil,    Tag::Int32,  Tag::Int64,
                                  Tag::UInt32, Tag::UInt64, Tag::Float,  Tag::Double,
                                  Tag::Bool,   Tag::Char,   Tag::String, Tag::Bytes,
                                  Tag::StringArray, Tag::Record, Tag::Object};
  static_assert(std::size(kTags) == std::variant_size_v<Value>);
  return kTags[value.index()];
}

const char* tagName(Tag tag) {
  switch (tag) {
    case Tag::Void: return "void";
    case Tag::Nil: return "nil";
    case Tag::Int32: return "int32";
    case Tag::Int64: return "int64";
    case Tag::UInt32: return "uint32";
    case Tag::UInt64: return "uint64";
    case Tag::Float: return "float";
    case Tag::Double: return "double";
    case Tag::Bool: return "BOOL";
    case Tag::Char: return "char";
    case Tag::String: return "string";
    case Tag::Bytes: return "bytes";
    case Tag::StringArray: return "string array";
    case Tag::Record: return "record";
    case Tag::Object: return "object";
  }
  return "unknown";
}

}  // namespace hostlink
