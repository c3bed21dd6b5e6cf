/*
 * Builds the sheet's three radios, two text fields and the level slider, then shows the
 * HXPreferencesController's properties in them. Each user change, OK and Cancel go back to the
 * controller. showOver comes last, once every control and binding is in place.
 */
#include "PreferencesSheet.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/panels/HXPreferencesController.h"

namespace {

// The automatic criterion's levels.
constexpr int kHighestAutoLevel = 3;

}  // namespace

PreferencesSheet::PreferencesSheet(wxWindow* window, HXPreferencesController& sheet)
    : SheetDialog(window, "Preferences") {
  // wxRB_GROUP on the first radio starts the group that the two radios after it join.
  radios_[PreferencesRadio_Time] = new wxRadioButton(this, wxID_ANY, "Time (seconds)", wxDefaultPosition,
                                                     wxDefaultSize, wxRB_GROUP);
  radios_[PreferencesRadio_Samples] = new wxRadioButton(this, wxID_ANY, "Samples");
  radios_[PreferencesRadio_Automatic] = new wxRadioButton(this, wxID_ANY, "Automatic (level)");
  timeText_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1));
  samplesText_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1));
  // The slider runs from 0 to kHighestAutoLevel, and wxSL_LABELS shows its value.
  autoSlider_ = new wxSlider(this, wxID_ANY, 0, 0, kHighestAutoLevel, wxDefaultPosition, wxSize(140, -1),
                             wxSL_HORIZONTAL | wxSL_LABELS);

  // The grid has two columns. The heading and a spacer fill the first row; each later row pairs a
  // radio with its field.
  auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
  grid->Add(new wxStaticText(this, wxID_ANY, "Rendering is finished after:"));
  grid->AddSpacer(0);
  // The loop indexes both arrays with the radio values, so Time to Automatic must be the
  // consecutive values 0, 1 and 2.
  wxWindow* fields[] = {timeText_, samplesText_, autoSlider_};
  for (int radio = PreferencesRadio_Time; radio <= PreferencesRadio_Automatic; ++radio) {
    grid->Add(radios_[radio], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(fields[radio], 0, wxALIGN_CENTER_VERTICAL);
    // radio is captured by value for each button. sheet is captured by reference, so the
    // controller must outlive these controls.
    radios_[radio]->Bind(wxEVT_RADIOBUTTON, [radio, &sheet](wxCommandEvent&) { sheet.onRadio(radio); });
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxALL, 12);
  column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);

  showAndFollow(bindings_, sheet.selectedRadio, [this](int selected) {
    // A radio group cannot show "none on" in wx: every button is cleared instead.
    for (int radio = PreferencesRadio_Time; radio <= PreferencesRadio_Automatic; ++radio)
      radios_[radio]->SetValue(radio == selected);
  });
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so showing the controller's text does not
  // feed it back through timeTextDidChange.
  showAndFollow(bindings_, sheet.timeText, [this](const std::string& text) { timeText_->ChangeValue(text); });
  showAndFollow(bindings_, sheet.samplesText, [this](const std::string& text) { samplesText_->ChangeValue(text); });
  showAndFollow(bindings_, sheet.autoSlider, [this](int level) { autoSlider_->SetValue(level); });

  timeText_->Bind(wxEVT_TEXT, [this, &sheet](wxCommandEvent&) { sheet.timeTextDidChange(timeText_->GetValue().utf8_string()); });
  samplesText_->Bind(wxEVT_TEXT,
                     [this, &sheet](wxCommandEvent&) { sheet.samplesTextDidChange(samplesText_->GetValue().utf8_string()); });
  autoSlider_->Bind(wxEVT_SLIDER, [this, &sheet](wxCommandEvent&) { sheet.onAutoLevelSliderChanged(autoSlider_->GetValue()); });
  // The standard buttons' clicks are bound on the dialog by id, which sends OK and Cancel to the
  // controller.
  Bind(wxEVT_BUTTON, [&sheet](wxCommandEvent&) { sheet.ok(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [&sheet](wxCommandEvent&) { sheet.cancelOperation(); }, wxID_CANCEL);
  showOver(column);
}
