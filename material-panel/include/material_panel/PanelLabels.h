#pragma once
// The panel's texts, handed over by the host once and read when the panel is built.
#include <array>
#include <string>
#include <string_view>

namespace ostrel::panel {

enum class Label {
  WindowTitle,
  NoSelection,
  TypeTitle,
  BasicPropertiesTitle,
  Diffuse,
  Transparency,
  Reflection,
  ReflectionCheck,
  Refraction,
  RefractionBlurCheck,
  BD,
  LightEmissionTitle,
  LightPower,
  HICheck,
  HiddenCheck,
  AdvancedTitle,
  AntiAliasing,
  CSCheck,
  Apply,
  Close,
};

// The host's keys, in the order of `Label`.
inline constexpr std::array<std::string_view, 20> kLabelKeys{
    "mt-window-title", "mt-no-selected-lbl",   "mt-type-group-box-title", "mt-bp-group-box-title",
    "mt-bp-diff-lbl",  "mt-bp-trans-lbl",      "mt-bp-rfl-lbl",           "mt-rfl",
    "mt-bp-rfr-lbl",   "mt-rfr-blur-cbox",     "mt-bd-lbl",               "mt-lem-group-box-title",
    "mt-lp-lbl",       "mt-hi-button-title",   "mt-hidden-cbox",          "mt-adv-group-box",
    "mt-aa-bl",        "opt-tab2-options-cs-lbl", "mt-apply-btn-title",   "mt-close-btn-title",
};

struct PanelLabels {
  std::array<std::string, kLabelKeys.size()> texts;  // valid UTF-8

  const std::string& operator[](Label label) const { return texts[static_cast<size_t>(label)]; }
};

}  // namespace ostrel::panel
