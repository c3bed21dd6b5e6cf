// Default names of new presets: the first free "View1", "View2", ... or "Front (1)",
// "Front (2)", ... Names compare exactly, letter case and every character counted.
#pragma once

#include <optional>
#include <set>
#include <string>

// The first of prefix + n for n = 1 ... 9999 that `used` does not hold; nothing when all are
// taken.
std::optional<std::string> generateNameWithPrefix(const std::string& prefix, bool useParenthesis,
                                                  const std::set<std::string>& used);
