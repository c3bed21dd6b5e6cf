#include "hostlink/Wire.h"

#include <bit>
#include <cstring>

namespace hostlink::wire {

namespace {

// Blocks at least this large are sent from where they lie instead of being copied.
constexpr size_t kBorrowThreshold = 4096;
constexpr uint8_t kByAddressFlag = 0x80;
constexpr size_t kBlockAlignment = 8;

void putLE(uint8_t* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

class Reader {
 public:
  Reader(std::span<const uint8_t> body, const std::shared_ptr<const void>& keeper)
      : body_(body), keeper_(keeper) {}

  const uint8_t* take(size_t count, const char* what) {
    if (count > body_.size() - pos_) throw DecodeError(std::string("truncated ") + what);
    const uint8_t* at = body_.data() + pos_;
    pos_ += count;
    return at;
  }
  uint64_t number(size_t width, const char* what) {
    const uint8_t* at = take(width, what);
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(at[i]) << (8 * i);
    return value;
  }
  uint8_t u8(const char* what) { return static_cast<uint8_t>(number(1, what)); }
  uint16_t u16(const char* what) { return static_cast<uint16_t>(number(2, what)); }
  uint32_t u32(const char* what) { return static_cast<uint32_t>(number(4, what)); }
  uint64_t u64(const char* what) { return number(8, what); }

  std::string string(const char* what) {
    uint32_t size = u32(what);
    const uint8_t* at = take(size, what);
    std::string text(reinterpret_cast<const char*>(at), size);
    if (!isValidUtf8(text)) throw DecodeError(std::string(what) + " is not valid UTF-8");
    return text;
  }

  Value value(Tag tag) {
    switch (tag) {
      case Tag::Void: return Void{};
      case Tag::Nil: return Nil{};
      case Tag::Int32: return static_cast<int32_t>(u32("int32"));
      case Tag::Int64: return static_cast<int64_t>(u64("int64"));
      case Tag::UInt32: return u32("uint32");
      case Tag::UInt64: return u64("uint64");
      case Tag::Float: return std::bit_cast<float>(u32("float"));
      case Tag::Double: return std::bit_cast<double>(u64("double"));
      case Tag::Bool: {
        uint8_t flag = u8("BOOL");
        if (flag > 1) throw DecodeError("BOOL other than 0 or 1");
        return flag == 1;
      }
      case Tag::Char: return static_cast<signed char>(u8("char"));
      case Tag::String: return string("string");
      case Tag::Bytes: {
        uint32_t size = u32("byte block");
        take((kBlockAlignment - pos_ % kBlockAlignment) % kBlockAlignment, "byte block padding");
        const uint8_t* at = take(size, "byte block");
        return Bytes::view(at, size, keeper_);
      }
      case Tag::StringArray: {
        uint32_t count = u32("string array");
        // Each element needs at least its length word, so a lying count cannot make us
        // reserve more than the body could hold.
        if (count > remaining() / 4) throw DecodeError("truncated string array");
        std::vector<std::string> items;
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) items.push_back(string("string array element"));
        return items;
      }
      case Tag::Record: {
        RecordBytes record;
        record.kind = u8("record");
        record.size = u8("record");
        if (record.size > RecordBytes::kMaxSize) throw DecodeError("record too large");
        std::memcpy(record.bytes.data(), take(record.size, "record"), record.size);
        return record;
      }
      case Tag::Object: return ObjectRef{u32("object reference")};
    }
    throw DecodeError("unknown value tag " + std::to_string(static_cast<int>(tag)));
  }

  Value taggedValue(bool* byAddress) {
    uint8_t tag = u8("value tag");
    if (byAddress) {
      *byAddress = (tag & kByAddressFlag) != 0;
      tag = static_cast<uint8_t>(tag & ~kByAddressFlag);
    }
    return value(static_cast<Tag>(tag));
  }

  size_t remaining() const { return body_.size() - pos_; }
  void expectEnd() const {
    if (remaining() != 0) throw DecodeError("trailing bytes after the message");
  }

 private:
  std::span<const uint8_t> body_;
  size_t pos_ = 0;
  const std::shared_ptr<const void>& keeper_;
};

}  // namespace

class Encoder {
 public:
  explicit Encoder(Kind kind, uint32_t callId) : kind_(kind), callId_(callId) {
    frame_.chunks_.emplace_back();
  }

  void number(uint64_t value, size_t width) {
    auto& out = current();
    out.resize(out.size() + width);
    putLE(out.data() + out.size() - width, value, width);
  }
  void raw(const void* data, size_t size) {
    if (size == 0) return;
    auto& out = current();
    size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
  }
  void string(std::string_view text) {
    number(text.size(), 4);
    raw(text.data(), text.size());
  }
  void bytes(const Bytes& block) {
    number(block.size(), 4);
    // Blocks start at a multiple of 8 within the body, so the receiver can read the floats
    // and words of a geometry block in place.
    while (bodySize() % kBlockAlignment != 0) number(0, 1);
    if (block.size() < kBorrowThreshold) {
      raw(block.data(), block.size());
      return;
    }
    frame_.chunks_.push_back({{}, block});
    frame_.chunks_.emplace_back();
  }

  void value(const Value& value, bool byAddress = false) {
    Tag tag = tagOf(value);
    number(static_cast<uint8_t>(tag) | (byAddress ? kByAddressFlag : 0), 1);
    std::visit(
        [&](const auto& held) {
          using T = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<T, Void> || std::is_same_v<T, Nil>) {
          } else if constexpr (std::is_same_v<T, float>) {
            number(std::bit_cast<uint32_t>(held), 4);
          } else if constexpr (std::is_same_v<T, double>) {
            number(std::bit_cast<uint64_t>(held), 8);
          } else if constexpr (std::is_integral_v<T>) {
            number(static_cast<uint64_t>(held), sizeof(T));
          } else if constexpr (std::is_same_v<T, std::string>) {
            string(held);
          } else if constexpr (std::is_same_v<T, Bytes>) {
            bytes(held);
          } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            number(held.size(), 4);
            for (const auto& item : held) string(item);
          } else if constexpr (std::is_same_v<T, RecordBytes>) {
            number(held.kind, 1);
            number(held.size, 1);
            raw(held.bytes.data(), held.size);
          } else if constexpr (std::is_same_v<T, ObjectRef>) {
            number(held.id, 4);
          }
        },
        value);
  }

  Frame finish() && {
    size_t body = bodySize();
    if (body > kMaxBodySize) throw LinkError("message of " + std::to_string(body) + " bytes exceeds the link's limit");
    frame_.header_ = encodeHeader({static_cast<uint32_t>(body), kind_, callId_});
    return std::move(frame_);
  }

 private:
  std::vector<uint8_t>& current() { return frame_.chunks_.back().owned; }
  size_t bodySize() const {
    size_t size = 0;
    for (const auto& chunk : frame_.chunks_) size += chunk.owned.size() + chunk.borrowed.size();
    return size;
  }

  Kind kind_;
  uint32_t callId_;
  Frame frame_;
};

std::array<uint8_t, kHeaderSize> encodeHeader(const Header& header) {
  std::array<uint8_t, kHeaderSize> bytes{};
  putLE(bytes.data(), header.bodySize, 4);
  bytes[4] = static_cast<uint8_t>(header.kind);
  putLE(bytes.data() + 8, header.callId, 4);
  return bytes;
}

Header decodeHeader(std::span<const uint8_t, kHeaderSize> bytes, uint32_t maxBody) {
  std::shared_ptr<const void> none;
  Reader reader(bytes, none);
  Header header;
  header.bodySize = reader.u32("header");
  uint8_t kind = reader.u8("header");
  if (kind < 1 || kind > 3) throw DecodeError("unknown message kind " + std::to_string(kind));
  header.kind = static_cast<Kind>(kind);
  if (reader.u8("header") != 0 || reader.u16("header") != 0) throw DecodeError("reserved header bytes are not zero");
  header.callId = reader.u32("header");
  if (header.bodySize > maxBody)
    throw DecodeError("message of " + std::to_string(header.bodySize) + " bytes exceeds the limit of " +
                      std::to_string(maxBody));
  return header;
}

Call decodeCall(std::span<const uint8_t> body, const std::shared_ptr<const void>& keeper) {
  Reader reader(body, keeper);
  Call call;
  call.target = reader.u32("call target");
  uint16_t selectorSize = reader.u16("selector");
  if (selectorSize == 0 || selectorSize > kMaxSelectorSize) throw DecodeError("bad selector length");
  const uint8_t* selector = reader.take(selectorSize, "selector");
  for (size_t i = 0; i < selectorSize; ++i)
    if (selector[i] < 0x21 || selector[i] > 0x7e) throw DecodeError("selector is not printable ASCII");
  call.selector.assign(reinterpret_cast<const char*>(selector), selectorSize);
  uint8_t count = reader.u8("argument count");
  if (count > kMaxArguments) throw DecodeError("too many arguments");
  call.args.resize(count);
  for (auto& arg : call.args) arg.value = reader.taggedValue(&arg.byAddress);
  reader.expectEnd();
  return call;
}

Reply decodeReply(std::span<const uint8_t> body, const std::shared_ptr<const void>& keeper) {
  Reader reader(body, keeper);
  Reply reply;
  reply.result = reader.taggedValue(nullptr);
  uint8_t count = reader.u8("out-value count");
  if (count > kMaxArguments) throw DecodeError("too many out values");
  reply.outValues.reserve(count);
  for (uint8_t i = 0; i < count; ++i) reply.outValues.push_back(reader.taggedValue(nullptr));
  reader.expectEnd();
  return reply;
}

std::string decodeError(std::span<const uint8_t> body) {
  std::shared_ptr<const void> none;
  Reader reader(body, none);
  std::string message = reader.string("error text");
  reader.expectEnd();
  return message;
}

Frame encodeCall(uint32_t callId, const Call& call) {
  if (call.selector.empty() || call.selector.size() > kMaxSelectorSize) throw LinkError("bad selector length");
  if (call.args.size() > kMaxArguments) throw LinkError("too many arguments");
  Encoder encoder(Kind::Call, callId);
  encoder.number(call.target, 4);
  encoder.number(call.selector.size(), 2);
  encoder.raw(call.selector.data(), call.selector.size());
  encoder.number(call.args.size(), 1);
  for (const auto& arg : call.args) encoder.value(arg.value, arg.byAddress);
  return std::move(encoder).finish();
}

Frame encodeReply(uint32_t callId, const Reply& reply) {
  if (reply.outValues.size() > kMaxArguments) throw LinkError("too many out values");
  Encoder encoder(Kind::Reply, callId);
  encoder.value(reply.result);
  encoder.number(reply.outValues.size(), 1);
  for (const auto& value : reply.outValues) encoder.value(value);
  return std::move(encoder).finish();
}

Frame encodeError(uint32_t callId, std::string_view message) {
  Encoder encoder(Kind::Error, callId);
  encoder.string(message);
  return std::move(encoder).finish();
}

std::vector<iovec> Frame::iovecs() const {
  std::vector<iovec> out;
  out.reserve(chunks_.size() + 1);
  out.push_back({const_cast<uint8_t*>(header_.data()), header_.size()});
  for (const auto& chunk : chunks_) {
    if (!chunk.owned.empty()) out.push_back({const_cast<uint8_t*>(chunk.owned.data()), chunk.owned.size()});
    if (chunk.borrowed.size() != 0)
      out.push_back({const_cast<uint8_t*>(chunk.borrowed.data()), chunk.borrowed.size()});
  }
  return out;
}

size_t Frame::size() const {
  size_t total = header_.size();
  for (const auto& chunk : chunks_) total += chunk.owned.size() + chunk.borrowed.size();
  return total;
}

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<uint8_t>(text[i]);
    size_t extra;
    uint32_t codePoint;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xe0) == 0xc0) {
      extra = 1;
      codePoint = byte & 0x1f;
    } else if ((byte & 0xf0) == 0xe0) {
      extra = 2;
      codePoint = byte & 0x0f;
    } else if ((byte & 0xf8) == 0xf0) {
      extra = 3;
      codePoint = byte & 0x07;
    } else {
      return false;
    }
    if (extra >= text.size() - i) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3f);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace hostlink::wire
