// Lengths in inches as the eye-height field shows them: one decimal, thousands grouped by
// commas, and the inch sign ("#,##0.0" followed by "), e.g. 1,234.5".
#pragma once

#include <optional>
#include <string>

std::string FormatInches(double inches);
// Reads what FormatInches writes, and the same without the inch sign or the grouping, with
// an optional sign and surrounding blanks. Nothing for any other text.
std::optional<double> ParseInches(const std::string& text);
