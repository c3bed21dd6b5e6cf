// The background settings sheet on wx: simulated sky or background image, the preset or the
// image in one pop-up, and the image's turn (0 to 359 degrees) on a slider.
#pragma once

#include "PanelSupport.h"
#include "SheetDialog.h"

class HalvixBackgroundSettingsController;
class wxChoice;
class wxRadioBox;
class wxSlider;

class BackgroundSettingsSheet final : public SheetDialog {
 public:
  BackgroundSettingsSheet(wxWindow* window, HalvixBackgroundSettingsController& sheet);

  wxRadioBox* modeRadio() const { return mode_; }
  wxChoice* typePopUp() const { return type_; }
  wxSlider* offsetSlider() const { return offset_; }

 private:
  wxRadioBox* mode_ = nullptr;
  wxChoice* type_ = nullptr;
  wxSlider* offset_ = nullptr;
  Bindings bindings_;
};
