#include "presets/CameraPathFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string_view>

#include "engine/CameraHelpers.h"

namespace {

// ---- text ----

enum class Encoding { Bytes, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

struct Text {
  std::string_view chars;  // one byte per character; anything not ASCII is 0x80 or above
  std::string storage;     // the transcoded text of a UTF-16/32 file
  bool isText = true;
};

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// UTF-32 marks first: the UTF-16 LE mark is the start of the UTF-32 LE one.
Encoding DetectEncoding(std::span<const uint8_t>& bytes) {
  if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return bytes = bytes.subspan(4), Encoding::Utf32Le;
  if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return bytes = bytes.subspan(4), Encoding::Utf32Be;
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return bytes = bytes.subspan(3), Encoding::Bytes;
  if (StartsWith(bytes, {0xFF, 0xFE})) return bytes = bytes.subspan(2), Encoding::Utf16Le;
  if (StartsWith(bytes, {0xFE, 0xFF})) return bytes = bytes.subspan(2), Encoding::Utf16Be;
  return Encoding::Bytes;
}

// Wide text down to one byte per character: ASCII stays, every other character (a surrogate
// pair included) becomes 0x80, which no rule of the format gives a meaning.
template <size_t UnitBytes, bool BigEndian>
Text Transcode(std::span<const uint8_t> bytes) {
  Text text;
  if (bytes.size() % UnitBytes != 0) {
    text.isText = false;
    return text;
  }
  text.storage.reserve(bytes.size() / UnitBytes);
  for (size_t at = 0; at < bytes.size(); at += UnitBytes) {
    uint32_t unit = 0;
    for (size_t k = 0; k < UnitBytes; ++k) {
      const uint32_t byte = bytes[at + (BigEndian ? k : UnitBytes - 1 - k)];
      unit = unit << 8 | byte;
    }
    if (unit == 0 || (UnitBytes == 4 && unit > 0x10FFFF)) {
      text.isText = false;
      return text;
    }
    // The low half of a pair adds no character of its own.
    if (UnitBytes == 2 && unit >= 0xDC00 && unit <= 0xDFFF && !text.storage.empty() &&
        static_cast<uint8_t>(text.storage.back()) == 0x81)
      text.storage.back() = static_cast<char>(0x80);
    else if (UnitBytes == 2 && unit >= 0xD800 && unit <= 0xDBFF)
      text.storage.push_back(static_cast<char>(0x81));
    else
      text.storage.push_back(static_cast<char>(unit < 0x80 ? unit : 0x80));
  }
  text.chars = text.storage;
  return text;
}

Text Decode(std::span<const uint8_t> bytes) {
  switch (DetectEncoding(bytes)) {
    case Encoding::Utf16Le: return Transcode<2, false>(bytes);
    case Encoding::Utf16Be: return Transcode<2, true>(bytes);
    case Encoding::Utf32Le: return Transcode<4, false>(bytes);
    case Encoding::Utf32Be: return Transcode<4, true>(bytes);
    case Encoding::Bytes: break;
  }
  // Only ASCII carries meaning, and UTF-8 and ISO-8859-1 agree on it and never use an ASCII
  // byte for anything else: either way the bytes can be read as they are.
  Text text;
  text.chars = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // An empty file has no bytes to search, and may have no storage to point at.
  text.isText = bytes.empty() || std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
  return text;
}

// ---- fields ----

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDelimiter(char c) { return c == ',' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the line starting at `at`: the next LF or CR, or the end of the text.
size_t LineEnd(std::string_view text, size_t at) {
  const char* begin = text.data() + at;
  const size_t left = text.size() - at;
  const void* lf = std::memchr(begin, '\n', left);
  const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : left;
  const void* cr = std::memchr(begin, '\r', lfAt);
  return at + (cr ? static_cast<size_t>(static_cast<const char*>(cr) - begin) : lfAt);
}

// Strictly C-locale number reading, whatever the process's locale, for the rare forms the
// fast reader leaves (hexadecimal, values beyond a double's range).
double ReadInCLocale(std::string_view field, bool& ok) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(field);
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(text.c_str(), &end, cLocale);
  const bool overflow = errno == ERANGE && std::isinf(value);
  ok = end == text.c_str() + text.size() && end != text.c_str() && !overflow;
  return value;
}

// A field as one coordinate: optional leading white space, a number and nothing after it;
// finite and within float range.
std::optional<float> ReadCoordinate(std::string_view field) {
  size_t start = 0;
  while (start < field.size() && IsSpace(field[start])) ++start;
  std::string_view number = field.substr(start);
  if (number.empty()) return std::nullopt;
  std::string_view digits = number;
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  double value = 0;
  bool ok = false;
  const bool hex = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (!hex && !digits.empty() && digits[0] != '+' && digits[0] != '-') {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && end == digits.data() + digits.size()) {
      ok = true;
      if (number[0] == '-') value = -value;
    } else if (error == std::errc::result_out_of_range) {
      value = ReadInCLocale(number, ok);
    }
  } else if (hex) {
    value = ReadInCLocale(number, ok);
  }
  if (!ok || !std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

// The line's first `wanted` fields, cut at every delimiter up to the last character that is
// not one (a line of delimiters alone is one empty field). Answers how many were found.
size_t SplitFields(std::string_view line, std::string_view* fields, size_t wanted) {
  size_t last = line.size();
  while (last > 0 && IsDelimiter(line[last - 1])) --last;
  line = line.substr(0, last);
  size_t count = 0, begin = 0;
  for (size_t at = 0; at <= line.size() && count < wanted; ++at) {
    if (at == line.size() || IsDelimiter(line[at])) {
      fields[count++] = line.substr(begin, at - begin);
      begin = at + 1;
    }
  }
  return count;
}

}  // namespace

std::string CameraPathProblem::message() const {
  const std::string at = std::to_string(line);
  switch (kind) {
    case CameraPathProblemKind::InvalidFormat: return "Invalid format at line " + at + ".";
    case CameraPathProblemKind::BadPosition: return "Cannot read a position at line " + at + ".";
    case CameraPathProblemKind::BadTarget: return "Cannot read a target at line " + at + ".";
    case CameraPathProblemKind::NoViewDirection:
      return "The position and the target are the same point at line " + at + ".";
    case CameraPathProblemKind::NotText: return "The file is not a text file.";
  }
  return {};
}

CameraPathReadResult ReadCameraPath(std::span<const uint8_t> bytes, float fov) {
  CameraPathReadResult result;
  const Text text = Decode(bytes);
  if (!text.isText) {
    result.problem = CameraPathProblem{CameraPathProblemKind::NotText, 0};
    return result;
  }
  const std::string_view all = text.chars;
  // At most one key per line end, plus the last line.
  result.keyFrames.reserve(1 + static_cast<size_t>(std::count_if(all.begin(), all.end(), [](char c) {
                                  return c == '\n' || c == '\r';
                                })));
  size_t lineNumber = 0;
  float time = 0;  // grows by half a second per data line, in single precision
  size_t at = 0;
  while (at < all.size()) {
    ++lineNumber;
    const size_t end = LineEnd(all, at);
    std::string_view line = all.substr(at, end - at);
    // One line end: LF, CR, or CR LF.
    at = end;
    if (at < all.size() && all[at] == '\r') ++at;
    if (at < all.size() && all[at] == '\n' && (at == end || all[end] == '\r')) ++at;

    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;

    std::string_view fields[6];
    if (SplitFields(line, fields, 6) < 6) {
      result.problem = CameraPathProblem{CameraPathProblemKind::InvalidFormat, lineNumber};
      return result;
    }
    float values[6];
    for (size_t k = 0; k < 6; ++k) {
      const auto value = ReadCoordinate(fields[k]);
      if (!value) {
        result.problem = CameraPathProblem{k < 3 ? CameraPathProblemKind::BadPosition : CameraPathProblemKind::BadTarget,
                                           lineNumber};
        return result;
      }
      values[k] = *value;
    }
    const Eigen::Vector3f eye(values[0], values[1], values[2]), target(values[3], values[4], values[5]);
    const Eigen::Vector3f direction = target - eye;
    if (!(direction.squaredNorm() > 0) || !direction.allFinite()) {
      result.problem = CameraPathProblem{CameraPathProblemKind::NoViewDirection, lineNumber};
      return result;
    }
    CameraKeyFrame key;
    key.time = time;
    key.position = eye;
    key.orientation = engine::CalcOrientation(direction);
    key.fov = fov;
    key.julianDay = 0;
    key.latitude = 0;
    key.longitude = 0;
    key.sunAzimuth = 0;
    key.tag = 0;
    result.keyFrames.push_back(key);
    time += 0.5f;
  }
  return result;
}
