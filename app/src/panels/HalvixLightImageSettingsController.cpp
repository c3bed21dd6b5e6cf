#include "app/panels/HalvixLightImageSettingsController.h"

namespace {

constexpr const char* kAlertMessage = "OstrelQen";

bool confirmed(platform::Dialogs* dialogs, const std::string& text) {
  return dialogs && dialogs->runAlert({kAlertMessage, text, platform::AlertButtons::OKCancel}) == platform::AlertResponse::OK;
}

}  // namespace

HalvixLightImageSettingsController::HalvixLightImageSettingsController(LightImageSettingsList& lightImageSettings,
                                                                       platform::Dialogs* dialogs)
    : list_(lightImageSettings), dialogs_(dialogs) {
  updateSettingsList();
  // A set saved or deleted in another window shows here too.
  listObservation_ = list_.observe([this] { updateSettingsList(); });
}

void HalvixLightImageSettingsController::updateSettingsList() {
  std::vector<std::string> names;
  for (const LightImageSettings& set : list_.sets()) names.push_back(set.name);
  settingsNames = std::move(names);
}

void HalvixLightImageSettingsController::setSettings(const LightImageSettings& settings) {
  comboText = settings.name;
  if (!representedObject) return;
  HalvixRenderer& r = *representedObject;
  r.exposure = settings.exposure;
  r.gamma = settings.gamma;
  r.physical = settings.physical;
  r.ambient = settings.ambient;
  r.artificial = settings.artificial;
  r.lem = settings.lem;
  r.pointLightRadius = settings.pointLightRadius;
  r.physicalLightDiameter = settings.physicalLightDiameter;
}

void HalvixLightImageSettingsController::lightSettingsSelected(int index) {
  if (index < 0 || static_cast<size_t>(index) >= list_.sets().size()) return;
  setSettings(list_.sets()[static_cast<size_t>(index)]);
}

void HalvixLightImageSettingsController::saveClicked() {
  const std::string name = comboText;
  if (name.empty() || !representedObject) return;
  if (getSettingsIndex(name) >= 0 &&
      !confirmed(dialogs_, "The specified name already exists. Do you want to overwrite it?"))
    return;
  const HalvixRenderer& r = *representedObject;
  list_.save({name, r.physical, r.ambient, r.artificial, r.lem, r.pointLightRadius, r.physicalLightDiameter, r.exposure,
              r.gamma});
  comboText = name;
}

void HalvixLightImageSettingsController::deleteClicked() {
  const std::string name = comboText;
  if (getSettingsIndex(name) < 0) return;
  if (!confirmed(dialogs_, "Are you sure you want to delete " + name + " ?")) return;
  list_.remove(name);
  comboText.set({});
}

void HalvixLightImageSettingsController::resetAllClicked() {
  // The engine then holds its own defaults (ambient 1000); the stored list stays as it is.
  setSettings({"", 10.0f, 20.0f, 10.0f, 10.0f, 0.0f, 0.0f, 1.0f, 1.8f});
}
