#include "EyeHeightPopover.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "app/panels/HalvixEyeHeightController.h"

namespace {

// One stepper click, in inches.
constexpr double kStep = 1.0;

}  // namespace

EyeHeightPopover::EyeHeightPopover(wxWindow* anchor, HalvixEyeHeightController& popover)
    : PopoverWindow(anchor, [&popover] { popover.close(); }) {
  field_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(110, -1), wxTE_PROCESS_ENTER | wxTE_RIGHT);
  stepper_ = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  stepper_->SetRange(0, static_cast<int>(std::lround(popover.stepperMaximum)));
  showAndFollow(bindings_, popover.fieldText, [this](const std::string& text) { field_->ChangeValue(wxString::FromUTF8(text)); });
  showAndFollow(bindings_, popover.stepperValue, [this](double value) { stepper_->SetValue(static_cast<int>(std::lround(value))); });
  auto takeText = [this, &popover] { popover.takeEyeHeightFromTextField(field_->GetValue().utf8_string()); };
  field_->Bind(wxEVT_TEXT_ENTER, [takeText](wxCommandEvent&) { takeText(); });
  field_->Bind(wxEVT_KILL_FOCUS, [takeText](wxFocusEvent& event) {
    takeText();
    event.Skip();
  });
  // The wx stepper counts in whole steps; the height keeps its fraction.
  stepper_->Bind(wxEVT_SPIN_UP, [&popover](wxSpinEvent& event) {
    popover.takeEyeHeightFromStepper(popover.stepperValue + kStep);
    event.Veto();
  });
  stepper_->Bind(wxEVT_SPIN_DOWN, [&popover](wxSpinEvent& event) {
    popover.takeEyeHeightFromStepper(popover.stepperValue - kStep);
    event.Veto();
  });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Eye height:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(field_, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(stepper_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxALL, 10);
  showBelowAnchor(column);
}
