#include <cmath>
#include <string>
#include <vector>

#include "presets/PresetRecord.h"

namespace {

constexpr size_t kInt32Bytes = 4;
constexpr size_t kRealBytes = 10;
constexpr size_t kGuidLength = 36;

bool IsHexDigit(wxUniChar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsGuid(const wxString& text) {
  if (text.length() != kGuidLength) return false;
  for (size_t i = 0; i < kGuidLength; ++i) {
    const wxUniChar c = text[i];
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? c != '-' : !IsHexDigit(c)) return false;
  }
  return true;
}

}  // namespace

PresetRecordReader::PresetRecordReader(const void* data, size_t size)
    : stream(data, size), input(stream, wxConvUTF8) {
  input.BigEndianOrdered(false);
}

size_t PresetRecordReader::Remaining() const {
  const wxFileOffset position = stream.TellI();
  const size_t length = stream.GetLength();
  return position < 0 || static_cast<size_t>(position) > length
             ? 0
             : length - static_cast<size_t>(position);
}

void PresetRecordReader::Require(size_t bytes, const char* what) const {
  if (bytes > Remaining()) {
    throw PresetRecordError(std::string("record ends inside ") + what);
  }
}

int32_t PresetRecordReader::ReadInt32() {
  Require(kInt32Bytes, "an integer");
  return static_cast<int32_t>(input.Read32());
}

bool PresetRecordReader::ReadBool() { return ReadInt32() > 0; }

double PresetRecordReader::ReadReal() {
  Require(kRealBytes, "a real");
  const double value = input.ReadDouble();
  if (!std::isfinite(value)) throw PresetRecordError("record holds a non-finite real");
  return value;
}

float PresetRecordReader::ReadRealFloat() {
  const float value = static_cast<float>(ReadReal());
  if (!std::isfinite(value)) throw PresetRecordError("record holds a real too large for a float");
  return value;
}

wxString PresetRecordReader::ReadString() {
  Require(kInt32Bytes, "a string length");
  const size_t length = input.Read32();
  Require(length, "a string");
  if (length == 0) return wxString();
  std::vector<char> bytes(length);
  input.Read8(reinterpret_cast<wxUint8*>(bytes.data()), length);
  const wxString text = wxString::FromUTF8(bytes.data(), length);
  if (text.empty()) throw PresetRecordError("record holds a string that is not UTF-8");
  return text;
}

wxString PresetRecordReader::ReadGuid() {
  const wxString guid = ReadString();
  // The identifier names the stored record in the host's model; anything but the
  // hexadecimal form could name something else there.
  if (!IsGuid(guid)) throw PresetRecordError("record holds a malformed identifier");
  return guid;
}

size_t PresetRecordReader::ReadCount(size_t minBytesPerItem, const char* what) {
  Require(kInt32Bytes, what);
  const size_t count = input.Read32();
  if (count > Remaining() / minBytesPerItem) {
    throw PresetRecordError(std::string("record claims more ") + what + " than it holds");
  }
  return count;
}
