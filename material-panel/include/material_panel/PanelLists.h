#pragma once
// The fixed entries of the panel's three lists.
#include <array>
#include <optional>
#include <string_view>

namespace ostrel::panel {

// One entry of the refraction list. `value` is what choosing it puts into the refraction
// field and what Apply reports; `match` is the text typed or loaded indices are compared
// with (two decimals, so 1.517 finds Glass). "Custom" has neither.
struct RefractionEntry {
  std::string_view name;
  std::string_view value;
  std::string_view match;
};

inline constexpr std::array<RefractionEntry, 15> kRefractionEntries{{
    {"None", "0.00", "0.00"},
    {"Glass", "1.51714", "1.52"},
    {"Plexiglas", "1.49", "1.49"},
    {"Water", "1.33", "1.33"},
    {"Chrome", "2.97", "2.97"},
    {"Steel", "2.5", "2.50"},
    {"Aluminum", "1.39", "1.39"},
    {"Ceramic", "4", "4.00"},
    {"Gold", "0.47", "0.47"},
    {"Silver", "1.35", "1.35"},
    {"Copper", "2.43", "2.43"},
    {"Diamond", "2.42", "2.42"},
    {"Oil", "1.47", "1.47"},
    {"Jade", "1.60", "1.60"},
    {"Custom", {}, {}},
}};
inline constexpr int kCustomRefraction = 14;

// The entry whose match text equals `text` exactly, if any ("Custom" never matches).
std::optional<int> refractionEntryMatching(std::string_view text);

// The anti-aliasing level equals the entry's index.
inline constexpr std::array<std::string_view, 6> kAntiAliasingEntries{"Default", "None", "Low", "Standard", "High", "Ultra"};

enum class MaterialType { Default, Metallic };
inline constexpr std::array<std::string_view, 2> kMaterialTypeEntries{"Default", "Metallic"};

inline std::string_view materialTypeName(MaterialType type) { return kMaterialTypeEntries[static_cast<size_t>(type)]; }

}  // namespace ostrel::panel
