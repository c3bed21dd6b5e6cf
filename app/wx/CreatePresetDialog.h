// The name sheet of a new preset, over the presets window: the proposed name, and for a
// key-frame animation the camera speed, for a recorded path whether it keeps the time of day.
// Confirming hands the name to the sheet's controller, which refuses a name in use (the
// dialog stays open) or ends the sheet; the presets controller then closes the dialog.
#pragma once

#include <wx/dialog.h>

class HalvixCreatePresetController;
class wxCheckBox;
class wxSpinCtrlDouble;
class wxTextCtrl;

class CreatePresetDialog final : public wxDialog {
 public:
  CreatePresetDialog(wxWindow* parent, HalvixCreatePresetController& sheet);

  // Runs until the sheet ends; a dialog closed any other way cancels the sheet.
  void run();
  // The sheet ended (confirmed or cancelled): the dialog goes.
  void sheetEnded();

  wxSpinCtrlDouble* speedField() const { return speed_; }

 private:
  void confirm();

  HalvixCreatePresetController& sheet_;
  wxTextCtrl* name_ = nullptr;
  wxSpinCtrlDouble* speed_ = nullptr;
  wxCheckBox* recordTime_ = nullptr;
  bool ended_ = false;
};
