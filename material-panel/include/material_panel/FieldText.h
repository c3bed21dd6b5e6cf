#pragma once
// How the panel reads and writes the texts of its value fields. Everything here is
// independent of the process locale: the toolkit may switch LC_NUMERIC under us, and a
// decimal comma must never change what "1.52" means or how a share is shown.
#include <string>
#include <string_view>

namespace ostrel::panel {

// The number a field stands for: the leading decimal number of its text (leading blanks
// and a sign allowed, an exponent too); text that does not begin with a number reads as 0.
// Numbers beyond the range saturate to an infinity.
double leadingDouble(std::string_view text);
// The same number narrowed to single precision, as the sliders hold it.
float leadingFloat(std::string_view text);

// The leading integer part of a field's text ("1.9" reads 1), saturated to the int range;
// text that does not begin with a number reads as 0.
int leadingInt(std::string_view text);

// Float-to-integer truncation that can never overflow: NaN reads as 0, values outside
// the range saturate. Shares typed by the user may be anything.
long long truncateToInteger(double value);

// Narrows a host's double to single precision; values beyond the float range become an
// infinity of the same sign instead of an undefined conversion.
float toSinglePrecision(double value);

// printf's "%.Nf" in the C locale.
std::string formatFixed(double value, int decimals);

// The shortest text that reads back as the same float ("1.517", "0", "1e+20").
std::string formatPlain(float value);
std::string formatPlain(double value);

// "%.Nf" rounded, then without trailing zeros or a trailing point: 33.3 -> "33.3",
// 0.8 -> "0.8", 50 -> "50", 12.345678 at 2 -> "12.35"; never "-0".
std::string formatTrimmed(double value, int maxDecimals);

// The host's bytes as valid UTF-8: every byte that does not start or continue a valid
// sequence (overlong forms and surrogates included) becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace ostrel::panel
