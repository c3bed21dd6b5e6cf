// The camera settings popover on wx, below the camera-settings button: field of view in
// degrees, depth of field, aperture radius in millimetres and focus distance.
#pragma once

#include "PanelSupport.h"
#include "PopoverWindow.h"

class CameraSettingsController;

class CameraSettingsPopover final : public PopoverWindow {
 public:
  CameraSettingsPopover(wxWindow* anchor, CameraSettingsController& popover);

  wxSpinCtrlDouble* fieldOfViewField() const { return fieldOfView_; }

 private:
  wxSpinCtrlDouble* fieldOfView_ = nullptr;
  Bindings bindings_;
};
