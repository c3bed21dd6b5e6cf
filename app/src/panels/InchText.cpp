#include "app/panels/InchText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string FormatInches(double inches) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.1f", std::fabs(inches));
  const std::string plain = digits;
  const size_t point = plain.find('.');
  std::string grouped;
  for (size_t i = 0; i < point; ++i) {
    if (i > 0 && (point - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(plain[i]);
  }
  // -0.04 rounds to "0.0", which carries no sign.
  const bool negative = std::signbit(inches) && plain.find_first_not_of("0.") != std::string::npos;
  return (negative ? "-" : "") + grouped + plain.substr(point) + "\"";
}

std::optional<double> ParseInches(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return std::nullopt;
  std::string body = text.substr(begin, end - begin + 1);
  if (body.back() == '"') body.pop_back();
  std::string number;
  size_t at = 0;
  if (at < body.size() && (body[at] == '-' || body[at] == '+')) number.push_back(body[at++]);
  bool digitsBeforePoint = false, digitsAfterPoint = false, point = false;
  for (; at < body.size(); ++at) {
    const char c = body[at];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      (point ? digitsAfterPoint : digitsBeforePoint) = true;
      number.push_back(c);
    } else if (c == ',' && !point && digitsBeforePoint) {
      continue;  // grouping
    } else if (c == '.' && !point) {
      point = true;
      number.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  if (!digitsBeforePoint && !digitsAfterPoint) return std::nullopt;
  return std::strtod(number.c_str(), nullptr);
}
