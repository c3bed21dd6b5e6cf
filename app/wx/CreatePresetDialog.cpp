#include "CreatePresetDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/presets/HalvixCreatePresetController.h"

CreatePresetDialog::CreatePresetDialog(wxWindow* parent, HalvixCreatePresetController& sheet)
    : wxDialog(parent, wxID_ANY, "New Preset"), sheet_(sheet) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL);
  name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(sheet.presetName()), wxDefaultPosition, wxSize(220, -1));
  grid->Add(name_, 1, wxEXPAND);
  if (sheet.activeSheet() == HalvixCreatePresetController::Sheet::CameraSpeed) {
    grid->Add(new wxStaticText(this, wxID_ANY, "Camera speed (units/s):"), 0, wxALIGN_CENTER_VERTICAL);
    // From 0: a field with a least speed of its own turns a typed 0 into that speed without a
    // word, the moment it loses the keyboard. The sheet refuses what is too slow instead.
    speed_ = new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 1e6,
                                  sheet.cameraSpeed(), 10);
    speed_->SetDigits(1);
    grid->Add(speed_, 1, wxEXPAND);
  }
  if (sheet.activeSheet() == HalvixCreatePresetController::Sheet::RecordTime) {
    grid->AddSpacer(0);
    recordTime_ = new wxCheckBox(this, wxID_ANY, "Record the time of day");
    recordTime_->SetValue(sheet.recordTime());
    recordTime_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { sheet_.setRecordTime(recordTime_->GetValue()); });
    grid->Add(recordTime_);
  }
  column->Add(grid, 0, wxEXPAND | wxALL, 12);
  column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(column);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { confirm(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { sheet_.cancel(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { sheet_.cancel(); });
  name_->SelectAll();
  name_->SetFocus();
}

void CreatePresetDialog::confirm() {
  // The text, as typed: the field's number may not have followed it yet. A speed the sheet
  // refuses gives way to the one it keeps, and the sheet stays up with what OK would apply in
  // view.
  double typed = 0;
  if (speed_ && !(speed_->GetTextValue().ToDouble(&typed) && sheet_.setCameraSpeed(typed))) {
    // As text: the field's number is unchanged still, and setting it again would leave the
    // typed text in place.
    speed_->SetValue(wxString::FromDouble(sheet_.cameraSpeed()));
    return;
  }
  // Ends the sheet, and with it this dialog, unless the name is in use.
  sheet_.addPreset(name_->GetValue().utf8_string());
}

void CreatePresetDialog::run() {
  ShowModal();
  if (!ended_) sheet_.cancel();
}

void CreatePresetDialog::sheetEnded() {
  ended_ = true;
  if (IsModal()) EndModal(wxID_OK);
}
