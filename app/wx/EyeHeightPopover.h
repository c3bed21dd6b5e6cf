// The eye-height popover on wx, by the footer's eye-height button: a field in inches and a
// stepper.
#pragma once

#include "PanelSupport.h"
#include "PopoverWindow.h"

class HalvixEyeHeightController;
class wxSpinButton;
class wxTextCtrl;

class EyeHeightPopover final : public PopoverWindow {
 public:
  EyeHeightPopover(wxWindow* anchor, HalvixEyeHeightController& popover);

 private:
  wxTextCtrl* field_ = nullptr;
  wxSpinButton* stepper_ = nullptr;
  Bindings bindings_;
};
