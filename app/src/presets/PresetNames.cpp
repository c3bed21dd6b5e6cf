#include "app/presets/PresetNames.h"

std::optional<std::string> generateNameWithPrefix(const std::string& prefix, bool useParenthesis,
                                                  const std::set<std::string>& used) {
  for (unsigned long n = 1; n < 10000; ++n) {
    std::string candidate = useParenthesis ? prefix + " (" + std::to_string(n) + ")" : prefix + std::to_string(n);
    if (!used.contains(candidate)) return candidate;
  }
  return std::nullopt;
}
