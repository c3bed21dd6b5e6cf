#include "EyeHeightPopover.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/panels/HalvixEyeHeightController.h"

namespace {

// One stepper click, in inches.
constexpr double kStep = 1.0;
// Where the stepper rests between steps.
constexpr int kStepperRest = 1;

}  // namespace

EyeHeightPopover::EyeHeightPopover(wxWindow* anchor, HalvixEyeHeightController& popover)
    : PopoverWindow(anchor, [&popover] { popover.close(); }) {
  field_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(110, -1), wxTE_PROCESS_ENTER | wxTE_RIGHT);
  // The wx stepper only says up or down: it rests in the middle of its range and each step is
  // vetoed back there. It must not follow the height as well: a value set while its event is
  // handled makes GTK's undo of the veto look like a step the other way, and the two steps
  // undo each other for ever, each one written to the host, with the window frozen.
  stepper_ = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  stepper_->SetRange(kStepperRest - 1, kStepperRest + 1);
  stepper_->SetValue(kStepperRest);
  showAndFollow(bindings_, popover.fieldText, [this](const std::string& text) { field_->ChangeValue(wxString::FromUTF8(text)); });
  // Only text the user typed is taken: the field shows the height to a tenth of an inch, and
  // taking that back on leaving the field (for the stepper, say) would cut the height to it.
  auto takeText = [this, &popover] {
    if (!field_->IsModified()) return;
    field_->DiscardEdits();
    popover.takeEyeHeightFromTextField(field_->GetValue().utf8_string());
  };
  field_->Bind(wxEVT_TEXT_ENTER, [takeText](wxCommandEvent&) { takeText(); });
  field_->Bind(wxEVT_KILL_FOCUS, [takeText](wxFocusEvent& event) {
    takeText();
    event.Skip();
  });
  // The height keeps its fraction.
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
