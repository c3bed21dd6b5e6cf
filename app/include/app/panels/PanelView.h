// The toolkit's side of a model window's panels, sheets and popovers. A view is made when its
// controller opens it, over the model window, and shows that controller's properties;
// destroying it takes the view away. Without view factories (the tests) the controllers run
// headless.
#pragma once

#include <functional>
#include <memory>

class HalvixWindowView;
class HalvixLightImageSettingsController;
class HalvixBackgroundSettingsController;
class HXPreferencesController;
class CameraSettingsController;
class HalvixEyeHeightController;

class PanelView {
 public:
  virtual ~PanelView() = default;
};

template <class Controller>
using PanelViewFactory = std::function<std::unique_ptr<PanelView>(HalvixWindowView& window, Controller&)>;

struct PanelViewFactories {
  PanelViewFactory<HalvixLightImageSettingsController> lightImageSettings;
  PanelViewFactory<HalvixBackgroundSettingsController> backgroundSettings;
  PanelViewFactory<HXPreferencesController> preferences;
  PanelViewFactory<CameraSettingsController> cameraSettings;
  PanelViewFactory<HalvixEyeHeightController> eyeHeight;
};
