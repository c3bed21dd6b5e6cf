/*
 * Builds the wx views of a model window's panels, sheets and popovers. Each factory takes a window
 * and a controller, looks for the window's HalvixFrame, and wraps a newly made wx window in a
 * WxPanelView. The sheets and the light image panel are made over the frame, while the two
 * popovers are made over their buttons in the frame's panel controls.
 */
#include "WxPanelViews.h"

#include <wx/button.h>

#include "BackgroundSettingsSheet.h"
#include "CameraSettingsPopover.h"
#include "EyeHeightPopover.h"
#include "HalvixFrame.h"
#include "LightImageSettingsPanel.h"
#include "PreferencesSheet.h"
#include "app/panels/ModelWindowPanels.h"

namespace {

// A view over the window's frame, or none when the window is not a wx one.
template <class Controller, class Make>
PanelViewFactory<Controller> overFrame(Make make) {
  // `make` is captured by value, so the factory can be called after this function returns.
  return [make](HalvixWindowView& window, Controller& controller) -> std::unique_ptr<PanelView> {
    auto* model = dynamic_cast<WxModelWindow*>(&window);
    auto* frame = model ? dynamic_cast<HalvixFrame*>(model->topLevel()) : nullptr;
    // Gives no view when the window is not a WxModelWindow or its top level is not a HalvixFrame.
    if (!frame) return nullptr;
    return std::make_unique<WxPanelView>(make(*frame, controller));
  };
}

}  // namespace

PanelViewFactories WxPanelViewFactories() {
  PanelViewFactories views;
  views.lightImageSettings = overFrame<HalvixLightImageSettingsController>(
      [](HalvixFrame& frame, HalvixLightImageSettingsController& panel) -> wxWindow* {
        // Also passes the renderer of the frame's controller.
        return new LightImageSettingsPanel(&frame, panel, frame.controller()->renderer());
      });
  views.backgroundSettings = overFrame<HalvixBackgroundSettingsController>(
      [](HalvixFrame& frame, HalvixBackgroundSettingsController& sheet) -> wxWindow* {
        return new BackgroundSettingsSheet(&frame, sheet);
      });
  views.preferences = overFrame<HXPreferencesController>([](HalvixFrame& frame, HXPreferencesController& sheet) -> wxWindow* {
    return new PreferencesSheet(&frame, sheet);
  });
  views.cameraSettings = overFrame<CameraSettingsController>(
      [](HalvixFrame& frame, CameraSettingsController& popover) -> wxWindow* {
        // Made over the frame's camera settings button, not over the frame.
        return new CameraSettingsPopover(frame.panelControls().cameraSettingsButton, popover);
      });
  views.eyeHeight = overFrame<HalvixEyeHeightController>(
      [](HalvixFrame& frame, HalvixEyeHeightController& popover) -> wxWindow* {
        return new EyeHeightPopover(frame.panelControls().eyeHeightButton, popover);
      });
  return views;
}
