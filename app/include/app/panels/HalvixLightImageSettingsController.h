// The light and image settings panel: a floating panel that keeps named sets of a model
// window's eight lighting and tone values and applies one with a single choice. It shows the
// sets' names in an editable combo box whose text names the set to save or delete; its other
// controls edit the window's renderer bridge directly (`representedObject`). The panel's view
// only shows the properties below and forwards the user's actions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/HalvixRenderer.h"
#include "app/panels/LightImageSettingsList.h"
#include "platform/Dialogs.h"
#include "platform/Observable.h"

class HalvixLightImageSettingsController {
 public:
  // Without dialogs nothing is overwritten or deleted: every confirmation counts as refused.
  HalvixLightImageSettingsController(LightImageSettingsList& lightImageSettings, platform::Dialogs* dialogs);
  HalvixLightImageSettingsController(const HalvixLightImageSettingsController&) = delete;
  HalvixLightImageSettingsController& operator=(const HalvixLightImageSettingsController&) = delete;

  // Set by the window each time it shows the panel.
  std::shared_ptr<HalvixRenderer> representedObject;

  // The combo box: the set names in list order, and its text.
  platform::Observable<std::vector<std::string>> settingsNames;
  platform::Observable<std::string> comboText;
  platform::Observable<bool> isVisible{false};

  void show() { isVisible = true; }
  // The user closed the panel, or the window closes it.
  void close() { isVisible = false; }

  // Actions.
  void lightSettingsSelected(int index);
  void saveClicked();
  void deleteClicked();
  void resetAllClicked();

  void setSettings(const LightImageSettings& settings);
  int getSettingsIndex(const std::string& name) const { return list_.getSettingsIndex(name); }
  void updateSettingsList();

 private:
  LightImageSettingsList& list_;
  platform::Dialogs* dialogs_;
  platform::Subscription listObservation_;
};
