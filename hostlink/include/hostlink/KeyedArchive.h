// Keyed archives in the platform's own format (binary property lists with "$archiver",
// "$version", "$top" and "$objects", objects referring to each other by UID and naming their
// class through "$class" entries with "$classname" and "$classes"), limited to what the link
// needs: a root array of objects of one class whose fields are strings, floats, 32-bit
// integers and booleans. Decoding checks every reference and every type it reads.
#pragma once

#include "hostlink/Value.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hostlink {

class ArchiveError : public LinkError {
 public:
  using LinkError::LinkError;
};

constexpr size_t kMaxArchiveBytes = 64u << 20;

// The fields of one object as its encodeWithCoder: writes them.
class KeyedEncoder {
 public:
  virtual ~KeyedEncoder() = default;
  virtual void encodeObject(const std::optional<std::string>& text, const char* key) = 0;
  virtual void encodeFloat(float value, const char* key) = 0;
  virtual void encodeInt32(int32_t value, const char* key) = 0;
  virtual void encodeBool(bool value, const char* key) = 0;
};

// The fields of one object as its initWithCoder: reads them. A key the object lacks reads as
// nil, 0 or NO; a key holding another type throws ArchiveError.
class KeyedDecoder {
 public:
  virtual ~KeyedDecoder() = default;
  virtual std::optional<std::string> decodeString(const char* key) const = 0;
  virtual float decodeFloat(const char* key) const = 0;
  virtual int32_t decodeInt32(const char* key) const = 0;
  virtual bool decodeBool(const char* key) const = 0;
};

// A binary keyed archive whose root is an array of `count` objects of class `className`.
std::vector<uint8_t> archiveArray(const std::string& className, size_t count,
                                  const std::function<void(size_t index, KeyedEncoder&)>& encodeElement);

// Reads such an archive, calling `decodeElement` for each element in order. Throws
// ArchiveError for anything else (not an archive, broken references, other classes, too large).
void unarchiveArray(std::span<const uint8_t> archive, const std::string& className,
                    const std::function<void(const KeyedDecoder&)>& decodeElement);

}  // namespace hostlink
