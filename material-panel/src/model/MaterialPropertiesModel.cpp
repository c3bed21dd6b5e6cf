#include "material_panel/MaterialPropertiesModel.h"

#include <algorithm>
#include <cmath>

#include "material_panel/FieldText.h"

namespace ostrel::panel {
namespace {

// Sliders run from 0 to 100 whatever the field says; NaN lands at the bottom.
double withinSliderRange(double value) {
  if (!(value > 0.0)) return 0.0;
  return value > 100.0 ? 100.0 : value;
}

float sliderValue(double value) { return static_cast<float>(withinSliderRange(value)); }

// A sum of shares as the fields show it: 33.3 + 33.3 + 33.4 is 100, not the 100.00000001
// that binary fractions add up to.
double atShownPrecision(double value) {
  constexpr double scale = 100.0;  // kValueDecimals
  return std::round(value * scale) / scale;
}

void addAdjustment(std::string& adjustments, const std::string& what) {
  if (!adjustments.empty()) adjustments += "; ";
  adjustments += what;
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

void MaterialPropertiesModel::showValue(ValueRow row, double number) {
  value(row).slider = sliderValue(number);
  value(row).text = formatTrimmed(number, kValueDecimals);
}

// The field's number within the slider's range: what the user sees is what the host gets.
double MaterialPropertiesModel::reportedValue(ValueRow row) const {
  return withinSliderRange(leadingDouble(state_.value(row).text));
}

void MaterialPropertiesModel::onValueText(ValueRow row, std::string text) {
  value(row).text = std::move(text);
  value(row).slider = sliderValue(fieldNumber(row));
  afterValueChanged(row);
}

void MaterialPropertiesModel::onSlider(ValueRow row, float number) {
  value(row).slider = sliderValue(number);
  value(row).text = formatTrimmed(value(row).slider, kValueDecimals);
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
// leave the total just under 100. The sum is taken as the fields show it, so that shares
// of 33.3, 33.3 and 33.4 are not "above 100" by a binary rounding error.
void MaterialPropertiesModel::balanceShares(ValueRow changed) {
  const double sum = atShownPrecision(static_cast<double>(fieldNumber(ValueRow::Diffuse)) +
                                      fieldNumber(ValueRow::Transparency) + fieldNumber(ValueRow::Reflection));
  if (sum > 100.0) {
    const auto yielding = yieldingShares(changed);
    const std::array<float, 2> shares{fieldNumber(yielding[0]), fieldNumber(yielding[1])};
    const long long others = truncateToInteger(shares[0] + shares[1]);
    const long long excess = truncateToInteger(sum - 100.0);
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

// The total of the three shares as the fields show them, rounded: 33.3 + 33.3 + 33.4 is
// 100%, not the 99% that adding integer parts would make of it.
void MaterialPropertiesModel::showTotal() {
  const double sum = leadingDouble(state_.value(ValueRow::Diffuse).text) +
                     leadingDouble(state_.value(ValueRow::Transparency).text) +
                     leadingDouble(state_.value(ValueRow::Reflection).text);
  state_.totalText = std::to_string(truncateToInteger(std::round(atShownPrecision(sum)))) + "%";
}

void MaterialPropertiesModel::afterDTRChanged() {
  showTotal();
  onComboBoxSelected();
}

// Puts the selected entry's value into the refraction field; "Custom" and no selection
// keep what the field holds, and so does a number the host loaded: a share the user
// changes has nothing to do with the index of refraction.
void MaterialPropertiesModel::onComboBoxSelected() {
  if (state_.refractionAsLoaded) return;
  const auto entry = state_.refractionEntry;
  if (entry && *entry >= 0 && *entry < kCustomRefraction) {
    state_.refractionText = std::string(kRefractionEntries[static_cast<size_t>(*entry)].value);
  }
}

void MaterialPropertiesModel::onRefrValue(std::string text) {
  state_.refractionAsLoaded = false;
  state_.refractionEntry = refractionEntryMatching(text);
  state_.refractionText = std::move(text);
}

void MaterialPropertiesModel::onRefractionChosen(int entry) {
  if (entry < 0 || entry >= static_cast<int>(kRefractionEntries.size())) return;
  state_.refractionAsLoaded = false;
  state_.refractionEntry = entry;
  onComboBoxSelected();
}

void MaterialPropertiesModel::onTypeChosen(MaterialType type) {
  state_.type = type;
  state_.typeName = std::string(materialTypeName(type));
  enableDisableControls();
}

void MaterialPropertiesModel::onAntiAliasingChosen(int level) {
  if (level < 0 || level >= static_cast<int>(kAntiAliasingEntries.size())) return;
  state_.antiAliasingEntry = level;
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
  // is the index of refraction, exactly as the user typed it; a number the host loaded
  // goes back as the field shows it even where it matches an entry (1.52 is not 1.51714).
  const bool listValue = !s.refractionAsLoaded && entry && *entry >= 0 && *entry < kCustomRefraction;
  AppliedValues values;
  values.diffuse = reportedValue(ValueRow::Diffuse);
  values.transparency = reportedValue(ValueRow::Transparency);
  values.reflection = reportedValue(ValueRow::Reflection);
  values.reflectionOn = s.check(CheckBox::Reflection).on;
  values.indexOfRefraction = listValue ? std::string(kRefractionEntries[static_cast<size_t>(*entry)].value) : s.refractionText;
  values.refractionBlurOn = s.check(CheckBox::RefractionBlur).on;
  values.bd = reportedValue(ValueRow::BD);
  values.lightPower = reportedValue(ValueRow::LightPower);
  values.hiOn = s.check(CheckBox::HI).on;
  values.hiddenOn = s.check(CheckBox::Hidden).on;
  values.antiAliasingLevel = s.antiAliasingLevel;
  values.materialType = s.typeName;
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

// A number from the host within its control's range; what had to change goes into
// `adjustments` for the host to hear.
void MaterialPropertiesModel::loadValue(ValueRow row, double number, const char* name, std::string& adjustments) {
  const double shown = withinSliderRange(number);
  if (shown != number) addAdjustment(adjustments, std::string(name) + " " + formatPlain(number) + " clamped to " + formatPlain(shown));
  showValue(row, shown);
}

// Loading shows the host's values as they are: no balancing, so a stored total above 100
// stays visible until the user touches a share.
void MaterialPropertiesModel::loadSurfaceValues(const SurfaceValues& surface) {
  std::string adjustments;
  loadValue(ValueRow::Diffuse, surface.diffuse, "diffuse", adjustments);
  loadValue(ValueRow::Transparency, surface.transparency, "transparency", adjustments);
  loadValue(ValueRow::Reflection, surface.reflection, "reflection", adjustments);
  loadValue(ValueRow::BD, surface.bd, "BD value", adjustments);
  showTotal();

  double ior = surface.indexOfRefraction;
  if (!std::isfinite(ior)) {
    addAdjustment(adjustments, "index of refraction " + formatPlain(ior) + " shown as 0");
    ior = 0.0;
  }
  state_.refractionEntry = refractionEntryMatching(formatFixed(ior, 2));
  state_.refractionText = formatTrimmed(ior, kRefractionDecimals);
  state_.refractionAsLoaded = true;

  state_.type = surface.materialType == "Metallic" ? MaterialType::Metallic : MaterialType::Default;
  state_.typeName = surface.materialType;
  if (surface.materialType != materialTypeName(state_.type)) {
    addAdjustment(adjustments, "material type \"" + surface.materialType + "\" shown as \"Default\"");
  }

  // The list cannot show a level outside it: it shows the nearest entry instead.
  const int lastLevel = static_cast<int>(kAntiAliasingEntries.size()) - 1;
  state_.antiAliasingLevel = surface.antiAliasingLevel;
  state_.antiAliasingEntry = std::clamp(surface.antiAliasingLevel, 0, lastLevel);
  if (state_.antiAliasingEntry != surface.antiAliasingLevel) {
    addAdjustment(adjustments, "anti-aliasing level " + std::to_string(surface.antiAliasingLevel) + " shown as \"" +
                                   std::string(kAntiAliasingEntries[static_cast<size_t>(state_.antiAliasingEntry)]) + "\"");
  }
  check(CheckBox::Reflection).on = surface.reflectionOn;
  check(CheckBox::RefractionBlur).on = surface.refractionBlurOn;
  enableDisableControls();
  if (!adjustments.empty()) host_.valuesAdjusted("surface values: " + adjustments);
}

void MaterialPropertiesModel::loadLightValues(const LightValues& light) {
  std::string adjustments;
  loadValue(ValueRow::LightPower, light.power, "light power", adjustments);
  check(CheckBox::HI).on = light.hiOn;
  check(CheckBox::Hidden).on = light.hiddenOn;
  check(CheckBox::CS).on = light.csOn;
  // The power itself decides, not the field's rounding: 0.004 still emits.
  const bool emits = light.power > 0.0;
  check(CheckBox::HI).enabled = emits;
  check(CheckBox::Hidden).enabled = emits;
  if (!adjustments.empty()) host_.valuesAdjusted("light values: " + adjustments);
}

}  // namespace ostrel::panel
