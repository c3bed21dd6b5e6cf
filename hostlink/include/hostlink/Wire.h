// The link's wire format: a fixed 12-byte frame header and three message bodies (call, reply,
// error), every number little-endian. docs/link-protocol.md describes the same bytes for
// host plug-ins written in other languages. Decoding trusts nothing: every length is checked
// against what is left of the body before anything is allocated.
#pragma once

#include "hostlink/Value.h"

#include <sys/uio.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hostlink::wire {

constexpr size_t kHeaderSize = 12;
constexpr uint32_t kMaxBodySize = 1u << 30;  // 1 GiB: the largest message either side accepts
constexpr size_t kMaxSelectorSize = 255;
constexpr size_t kMaxArguments = 32;

enum class Kind : uint8_t { Call = 1, Reply = 2, Error = 3 };

struct Header {
  uint32_t bodySize = 0;
  Kind kind = Kind::Call;
  uint32_t callId = 0;
};

// A malformed message body or header.
class DecodeError : public LinkError {
 public:
  using LinkError::LinkError;
};

std::array<uint8_t, kHeaderSize> encodeHeader(const Header& header);
// Throws DecodeError for an unknown kind, non-zero reserved bytes or a body above `maxBody`.
Header decodeHeader(std::span<const uint8_t, kHeaderSize> bytes, uint32_t maxBody = kMaxBodySize);

struct Argument {
  Value value;
  bool byAddress = false;  // the callee may change it and the reply carries it back
};

struct Call {
  uint32_t target = 0;  // an object exported by the receiver; 0 is the service's root object
  std::string selector;
  std::vector<Argument> args;
};

struct Reply {
  Value result;
  std::vector<Value> outValues;  // the by-address arguments after the call, in order
};

// Decoded byte blocks view `body`; `keeper` owns it and is shared with each block.
Call decodeCall(std::span<const uint8_t> body, const std::shared_ptr<const void>& keeper);
Reply decodeReply(std::span<const uint8_t> body, const std::shared_ptr<const void>& keeper);
std::string decodeError(std::span<const uint8_t> body);

// An encoded frame: small fields are packed into owned chunks while large byte blocks stay
// where they are and are handed to writev() as they are.
class Frame {
 public:
  std::vector<iovec> iovecs() const;
  size_t size() const;

 private:
  friend class Encoder;
  struct Chunk {
    std::vector<uint8_t> owned;
    Bytes borrowed;
  };
  std::array<uint8_t, kHeaderSize> header_{};
  std::vector<Chunk> chunks_;
};

Frame encodeCall(uint32_t callId, const Call& call);
Frame encodeReply(uint32_t callId, const Reply& reply);
Frame encodeError(uint32_t callId, std::string_view message);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

}  // namespace hostlink::wire
