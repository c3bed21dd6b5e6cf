/*
 * Looks up the index of a refraction entry whose match text equals the given text.
 */
#include "material_panel/PanelLists.h"

namespace ostrel::panel {

std::optional<int> refractionEntryMatching(std::string_view text) {
  // Only indices below kCustomRefraction are searched, and the first exact match wins.
  for (int i = 0; i < kCustomRefraction; ++i) {
    if (kRefractionEntries[static_cast<size_t>(i)].match == text) return i;
  }
  return std::nullopt;
}

}  // namespace ostrel::panel
