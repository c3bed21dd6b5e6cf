// The preferences sheet on wx: when a rendering counts as finished, after a time, a number of
// samples or automatically at a level from 0 to 3.
#pragma once

#include "PanelSupport.h"
#include "SheetDialog.h"

class HXPreferencesController;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

class PreferencesSheet final : public SheetDialog {
 public:
  PreferencesSheet(wxWindow* window, HXPreferencesController& sheet);

  wxTextCtrl* samplesField() const { return samplesText_; }

 private:
  wxRadioButton* radios_[3] = {};
  wxTextCtrl* timeText_ = nullptr;
  wxTextCtrl* samplesText_ = nullptr;
  wxSlider* autoSlider_ = nullptr;
  Bindings bindings_;
};
