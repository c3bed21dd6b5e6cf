#include "material_panel/MaterialPropertiesModel.h"

#include <cmath>

#include "material_panel/FieldText.h"

namespace ostrel::panel {
namespace {

// Sliders run from 0 to 100 whatever the field says; NaN lands at the bottom.
float sliderValue(float value) {
  if (!(value > 0.0f)) return 0.0f;
  return value > 100.0f ? 100.0f : value;
}

// When one share changes, the other two give way in this order.
std::array<ValueRow, 2> yieldingShares(ValueRow changed) {
  switch (changed) {
    case ValueRow::Diffuse: return {ValueRow::Transparency, ValueRow::Reflection};
    case ValueRow::Transparency: return {ValueRow::Diffuse, ValueRow::Reflection};
    default: return {ValueRow::Diffuse, ValueRow::Transparency};
  }
}

}  // namespace

MaterialPropertiesModel::MaterialPropertiesModel(PanelHost& host, std::string selectionText) : host_(host) {
  state_.selectionText = std::move(selectionText);
}

float MaterialPropertiesModel::fieldNumber(ValueRow row) const { return leadingFloat(state_.value(row).text); }

void MaterialPropertiesModel::showValue(ValueRow row, float number) {
  value(row).slider = sliderValue(number);
  value(row).text = formatFixed(number, 0);
}

void MaterialPropertiesModel::onValueText(ValueRow row, std::string text) {
  value(row).text = std::move(text);
  value(row).slider = sliderValue(fieldNumber(row));
  afterValueChanged(row);
}

void MaterialPropertiesModel::onSlider(ValueRow row, float number) {
  value(row).slider = sliderValue(number);
  value(row).text = formatFixed(value(row).slider, 0);
  afterValueChanged(row);
}

void MaterialPropertiesModel::afterValueChanged(ValueRow row) {
  switch (row) {
    case ValueRow::Diffuse:
    case ValueRow::Transparency:
    case ValueRow::Reflection: balanceShares(row); break;
    case ValueRow::LightPower: afterLighPowerChanged(); break;
    case ValueRow::BD: break;
  }
}

// Keeps diffuse + transparency + reflection at most 100 by shrinking the two shares that
// did not change, each in proportion to its part of their sum. Works on the fields'
// numbers, so a share typed above 100 may push the others below 0; rounding down may
// leave the total just under 100.
void MaterialPropertiesModel::balanceShares(ValueRow changed) {
  const float sum = fieldNumber(ValueRow::Diffuse) + fieldNumber(ValueRow::Transparency) + fieldNumber(ValueRow::Reflection);
  if (sum > 100.0f) {
    const auto yielding = yieldingShares(changed);
    const std::array<float, 2> shares{fieldNumber(yielding[0]), fieldNumber(yielding[1])};
    const long long others = truncateToInteger(shares[0] + shares[1]);
    const long long excess = truncateToInteger(sum - 100.0f);
    // Two others that add up to less than 1 (fractions, or a negative one) would divide
    // by zero: share the excess among the positive ones instead.
    const float divisor = others != 0 ? static_cast<float>(others)
                                      : std::max(shares[0], 0.0f) + std::max(shares[1], 0.0f);
    for (size_t i = 0; i < yielding.size(); ++i) {
      const float v = shares[i];
      if (v > 0.0f) showValue(yielding[i], std::floor(v - v / divisor * static_cast<float>(excess)));
    }
  }
  afterDTRChanged();
}

void MaterialPropertiesModel::afterDTRChanged() {
  // Summed wide: typed shares may each be near the int limit.
  const long long total = static_cast<long long>(leadingInt(state_.value(ValueRow::Diffuse).text)) +
                          leadingInt(state_.value(ValueRow::Transparency).text) +
                          leadingInt(state_.value(ValueRow::Reflection).text);
  state_.totalText = std::to_string(total) + "%";
  onComboBoxSelected();
}

// Puts the selected entry's value into the refraction field; "Custom" and no selection
// keep what the field holds.
void MaterialPropertiesModel::onComboBoxSelected() {
  const auto entry = state_.refractionEntry;
  if (entry && *entry >= 0 && *entry < kCustomRefraction) {
    state_.refractionText = std::string(kRefractionEntries[static_cast<size_t>(*entry)].value);
  }
}

void MaterialPropertiesModel::onRefrValue(std::string text) {
  state_.refractionEntry = refractionEntryMatching(text);
  state_.refractionText = std::move(text);
}

void MaterialPropertiesModel::onRefractionChosen(int entry) {
  if (entry < 0 || entry >= static_cast<int>(kRefractionEntries.size())) return;
  state_.refractionEntry = entry;
  onComboBoxSelected();
}

void MaterialPropertiesModel::onTypeChosen(MaterialType type) {
  state_.type = type;
  enableDisableControls();
}

void MaterialPropertiesModel::onAntiAliasingChosen(int level) {
  if (level < 0 || level >= static_cast<int>(kAntiAliasingEntries.size())) return;
  state_.antiAliasingLevel = level;
}

void MaterialPropertiesModel::enableRows(std::initializer_list<ValueRow> rows, bool enabled) {
  for (ValueRow row : rows) value(row).enabled = enabled;
}

// Metal neither lets light through nor refracts it.
void MaterialPropertiesModel::enableDisableControls() {
  check(CheckBox::Reflection).enabled = true;
  check(CheckBox::RefractionBlur).enabled = true;
  enableRows({ValueRow::Diffuse, ValueRow::LightPower, ValueRow::BD, ValueRow::Reflection, ValueRow::Transparency}, true);
  state_.refractionEnabled = true;
  state_.antiAliasingEnabled = true;
  if (state_.type == MaterialType::Metallic) {
    value(ValueRow::Transparency).enabled = false;
    state_.refractionEnabled = false;
  }
}

// HI and hidden only mean something for a surface that emits light.
void MaterialPropertiesModel::afterLighPowerChanged() {
  const bool emits = fieldNumber(ValueRow::LightPower) > 0.0f;
  check(CheckBox::HI).enabled = emits;
  check(CheckBox::Hidden).enabled = emits;
}

void MaterialPropertiesModel::LEMEnableDisable(int flag) {
  const bool hiddenMetal = flag > 0 && state_.type == MaterialType::Metallic;
  if (hiddenMetal) enableRows({ValueRow::Diffuse, ValueRow::LightPower}, true);
  check(CheckBox::Reflection).enabled = !hiddenMetal;
  check(CheckBox::RefractionBlur).enabled = !hiddenMetal;
  enableRows({ValueRow::Reflection, ValueRow::BD}, !hiddenMetal);
  state_.refractionEnabled = !hiddenMetal;
}

// A hidden emitter is all transparency; showing it again makes it all diffuse.
void MaterialPropertiesModel::onHiddenClicked(bool on) {
  check(CheckBox::Hidden).on = on;
  const ValueRow full = on ? ValueRow::Transparency : ValueRow::Diffuse;
  showValue(full, 100.0f);
  balanceShares(full);
  LEMEnableDisable(on ? 1 : 0);
}

void MaterialPropertiesModel::onCheckClicked(CheckBox box, bool on) {
  if (box == CheckBox::Hidden) {
    onHiddenClicked(on);
  } else {
    check(box).on = on;
  }
}

void MaterialPropertiesModel::onEyeDropperClicked(bool on) {
  state_.eyeDropperOn = on;
  host_.materialPickerClicked();
}

void MaterialPropertiesModel::onApplyClicked() {
  const auto& s = state_;
  const auto entry = s.refractionEntry;
  // Without a list value ("Custom", or a number that matches no entry) the field's text
  // is the index of refraction, exactly as the user typed or the host loaded it.
  const bool listValue = entry && *entry >= 0 && *entry < kCustomRefraction;
  AppliedValues values;
  values.diffuse = s.value(ValueRow::Diffuse).slider;
  values.transparency = s.value(ValueRow::Transparency).slider;
  values.reflection = s.value(ValueRow::Reflection).slider;
  values.reflectionOn = s.check(CheckBox::Reflection).on;
  values.indexOfRefraction = listValue ? std::string(kRefractionEntries[static_cast<size_t>(*entry)].value) : s.refractionText;
  values.refractionBlurOn = s.check(CheckBox::RefractionBlur).on;
  values.bd = s.value(ValueRow::BD).slider;
  values.lightPower = s.value(ValueRow::LightPower).slider;
  values.hiOn = s.check(CheckBox::HI).on;
  values.hiddenOn = s.check(CheckBox::Hidden).on;
  values.antiAliasingLevel = s.antiAliasingLevel;
  values.materialType = std::string(materialTypeName(s.type));
  values.csOn = s.check(CheckBox::CS).on;
  host_.materialPropertiesChanged(values);
}

void MaterialPropertiesModel::panelWillClose() {
  if (host_.isAppClosing()) return;
  state_.eyeDropperOn = false;
  host_.panelClosing();
}

void MaterialPropertiesModel::setSelectionText(std::string text) { state_.selectionText = std::move(text); }

void MaterialPropertiesModel::setEyeDropperOn(bool on) { state_.eyeDropperOn = on; }

// Loading shows the host's values as they are: no balancing, so a stored total above 100
// stays visible until the user touches a share.
void MaterialPropertiesModel::loadSurfaceValues(const SurfaceValues& surface) {
  const float sum = surface.diffuse + surface.transparency + surface.reflection;
  state_.totalText = std::to_string(truncateToInteger(sum)) + "%";
  showValue(ValueRow::Diffuse, surface.diffuse);
  showValue(ValueRow::Transparency, surface.transparency);
  showValue(ValueRow::Reflection, surface.reflection);
  showValue(ValueRow::BD, surface.bd);
  state_.refractionEntry = refractionEntryMatching(formatFixed(surface.indexOfRefraction, 2));
  state_.type = surface.materialType == "Metallic" ? MaterialType::Metallic : MaterialType::Default;
  state_.refractionText = formatPlain(surface.indexOfRefraction);
  state_.antiAliasingLevel = surface.antiAliasingLevel;
  check(CheckBox::Reflection).on = surface.reflectionOn;
  check(CheckBox::RefractionBlur).on = surface.refractionBlurOn;
  enableDisableControls();
}

void MaterialPropertiesModel::loadLightValues(const LightValues& light) {
  showValue(ValueRow::LightPower, light.power);
  check(CheckBox::HI).on = light.hiOn;
  check(CheckBox::Hidden).on = light.hiddenOn;
  check(CheckBox::CS).on = light.csOn;
  // The power itself decides, not the field's rounding: 0.4 still emits.
  check(CheckBox::HI).enabled = light.power > 0.0f;
  check(CheckBox::Hidden).enabled = light.power > 0.0f;
}

}  // namespace ostrel::panel
