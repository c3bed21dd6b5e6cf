// The model window's controls for its panels, sheets, popovers and toggles: the header's
// buttons, the statistics view with the render-time fields, and the footer's eye-height button
// and editable date. They show the controller's state and forward the user's actions while
// the window is attached to its controller.
#pragma once

#include <vector>

#include "PanelSupport.h"

class HalvixController;
class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class PanelControls {
 public:
  // `controller` is the window's link to its controller, null once the controller went.
  PanelControls(wxWindow* parent, HalvixController* const& controller);

  // Shows the controller's state from now on.
  void bind(HalvixController& controller, Bindings& bindings);

  // In the header's order.
  std::vector<wxWindow*> headerButtons;
  wxWindow* statisticsView = nullptr;
  wxButton* cameraSettingsButton = nullptr;
  wxButton* eyeHeightButton = nullptr;
  wxTextCtrl* dateField = nullptr;
  wxToggleButton* presetsButton = nullptr;
  wxToggleButton* lightImageButton = nullptr;
  wxButton* backgroundButton = nullptr;
  wxButton* preferencesButton = nullptr;

 private:
  // A header button that sends the controller's action.
  template <class Button>
  Button* addButton(const char* label, void (HalvixController::*action)());
  void takeDate();

  wxWindow* parent_;
  HalvixController* const& controller_;
  wxToggleButton* useAOButton_ = nullptr;
  wxToggleButton* useLEMButton_ = nullptr;
  wxToggleButton* statisticsButton_ = nullptr;
  wxToggleButton* stayOnTopButton_ = nullptr;
  wxStaticText* renderTime1TextField_ = nullptr;
  wxStaticText* renderTime2TextField_ = nullptr;
};
