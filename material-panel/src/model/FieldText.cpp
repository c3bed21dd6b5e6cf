/*
 * Reads the number at the start of a field's text the way a lenient text field does, converts
 * between double, float and long long by saturating instead of casting out of range, formats
 * numbers in fixed, shortest or trimmed form, and turns any bytes into valid UTF-8. Both parsers
 * share skipToDigits, so each accepts leading blanks and one sign but no blank after the sign: "-
 * 5" reads as 0.
 */
#include "material_panel/FieldText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel::panel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading blanks and one sign; returns whether the number is negative.
bool skipToDigits(std::string_view& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  text.remove_prefix(i);
  return negative;
}

// An overflowing decimal saturates, an underflowing one is 0: tell them apart by the
// sign of the exponent, the only way a short text can underflow.
bool hasNegativeExponent(std::string_view number) {
  const size_t e = number.find_first_of("eE");
  return e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
}

}  // namespace

double leadingDouble(std::string_view text) {
  const bool negative = skipToDigits(text);
  // from_chars would also take "inf" and "nan"; a field only counts when it starts with digits.
  const bool startsNumber = !text.empty() && (isDigit(text[0]) || (text[0] == '.' && text.size() > 1 && isDigit(text[1])));
  // ".5" counts as a number; a lone "." or "abc" reads as 0.
  if (!startsNumber) return 0.0;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // On this error from_chars leaves value untouched, but end still points past the matched text:
  // "1e999" becomes infinity and "1e-999" becomes 0.
  if (ec == std::errc::result_out_of_range) {
    value = hasNegativeExponent(std::string_view(text.data(), static_cast<size_t>(end - text.data())))
                ? 0.0
                : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0.0;
  }
  // The sign was skipped before from_chars, so it is applied here: "  -12.5kg" gives -12.5.
  return negative ? -value : value;
}

float leadingFloat(std::string_view text) { return toSinglePrecision(leadingDouble(text)); }

int leadingInt(std::string_view text) {
  const bool negative = skipToDigits(text);
  long long magnitude = 0;
  constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  for (char c : text) {
    if (!isDigit(c)) break;
    // Capping at INT_MAX + 1 keeps a long digit run from overflowing and still lets "-2147483648"
    // reach INT_MIN exactly, while "99999999999" gives INT_MAX. Parsing stops at the first
    // non-digit, so "12.9" gives 12.
    magnitude = std::min(limit, magnitude * 10 + (c - '0'));
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

long long truncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double bound = 9223372036854775808.0;
  if (value >= bound) return std::numeric_limits<long long>::max();
  if (value <= -bound) return std::numeric_limits<long long>::min();
  // Within range the cast truncates toward zero: -2.7 gives -2.
  return static_cast<long long>(value);
}

float toSinglePrecision(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  // Doubles beyond the float range become infinities instead of an out-of-range conversion; NaN
  // passes through unchanged.
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  // Wide enough for the largest double in fixed notation.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A decimals count too large for the buffer gives an empty string.
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

namespace {
template <class Number>
std::string shortestText(Number value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}
}  // namespace

std::string formatPlain(float value) { return shortestText(value); }
std::string formatPlain(double value) { return shortestText(value); }

std::string formatTrimmed(double value, int maxDecimals) {
  std::string text = formatFixed(value, maxDecimals);
  // Only text with a point is trimmed, so a zero-decimal "100" keeps its zeros, while "12.50"
  // becomes "12.5" and "100.00" becomes "100". The point itself stops find_last_not_of, so it
  // never returns npos here.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value rounded away is still zero to the reader.
  if (text == "-0") text = "0";
  return text;
}

std::string toValidUtf8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t lowest = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000, point = lead & 0x07;
    }
    // A stray continuation byte, or a lead byte from F8 to FF, leaves length at 0; a sequence cut
    // short by the end of the text is invalid as well.
    bool valid = length != 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3F);
    }
    // Rejects overlong forms such as C0 80 (point 0, below 0x80), points past U+10FFFF and UTF-16
    // surrogates.
    valid = valid && point >= lowest && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      // Only the bad lead byte is replaced, and scanning resumes at the next byte: E2 41 becomes
      // U+FFFD followed by "A".
      out += replacement;
      ++i;
    }
  }
  return out;
}

}  // namespace ostrel::panel
