// What a model window's controller keeps for its panels, sheets and popovers: the light and
// image settings panel (made with the window, shown on request) over the process's list of
// sets, the background and preferences sheets and the two popovers while they are up, the
// stay-on-top state, the header's ambient and light-emitting-material toggles, and the
// statistics view's render-time fields.
#pragma once

#include <memory>

#include "app/HalvixRenderer.h"
#include "app/panels/CameraSettingsController.h"
#include "app/panels/HXPreferencesController.h"
#include "app/panels/HalvixBackgroundSettingsController.h"
#include "app/panels/HalvixEyeHeightController.h"
#include "app/panels/HalvixLightImageSettingsController.h"
#include "app/panels/LightFactorSwitch.h"
#include "app/panels/LightImageSettingsList.h"
#include "app/panels/PanelView.h"
#include "app/panels/RenderStatistics.h"
#include "platform/Dialogs.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"

// The largest eye height the eye-height popover takes, in inches (50 feet).
constexpr float kMaxEyeHeight = 600.0f;

// A sheet's or popover's controller while it is up, with its view when the window has one.
template <class Controller>
struct OpenedPanel {
  std::unique_ptr<Controller> controller;
  std::unique_ptr<PanelView> view;  // declared last: goes before the controller it shows

  explicit operator bool() const { return controller != nullptr; }
  Controller* operator->() const { return controller.get(); }
  void reset() {
    view.reset();
    controller.reset();
  }
};

struct ModelWindowPanels {
  ModelWindowPanels(platform::UserDefaults& defaults, platform::Dialogs* dialogs, HalvixRenderer& renderer);

  // The process's named light and image settings, as this window sees them.
  LightImageSettingsList lightImageSettings;
  HalvixLightImageSettingsController lightImageSettingsController;
  std::unique_ptr<PanelView> lightImageSettingsPanel;
  OpenedPanel<HalvixBackgroundSettingsController> backgroundSettingsController;
  OpenedPanel<HXPreferencesController> preferencesController;
  OpenedPanel<CameraSettingsController> cameraSettingsPopover;
  OpenedPanel<HalvixEyeHeightController> eyeHeightPopover;

  platform::Observable<bool> isStayOnTop{false};
  // The header's toggles of the ambient light and of light-emitting materials.
  LightFactorSwitch useAO;
  LightFactorSwitch useLEM;
  RenderStatistics statistics;
};
