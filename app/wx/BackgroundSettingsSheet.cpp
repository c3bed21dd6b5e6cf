#include "BackgroundSettingsSheet.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "app/panels/HalvixBackgroundSettingsController.h"

namespace {

// The radio box's items in the order of their tags.
const wxString kModes[] = {"Background image", "Simulated sky"};

}  // namespace

BackgroundSettingsSheet::BackgroundSettingsSheet(wxWindow* window, HalvixBackgroundSettingsController& sheet)
    : SheetDialog(window, "Background") {
  mode_ = new wxRadioBox(this, wxID_ANY, "Background", wxDefaultPosition, wxDefaultSize, 2, kModes, 1);
  type_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(260, -1));
  offset_ = new wxSlider(this, wxID_ANY, 0, 0, kLastBackgroundOffset, wxDefaultPosition, wxSize(260, -1),
                         wxSL_HORIZONTAL | wxSL_LABELS);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(mode_, 0, wxEXPAND | wxALL, 12);
  column->Add(type_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  column->Add(new wxStaticText(this, wxID_ANY, "Image rotation (degrees):"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
  column->Add(offset_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);

  showAndFollow(bindings_, sheet.modeTag, [this](int tag) { mode_->SetSelection(tag); });
  showAndFollow(bindings_, sheet.popupItems, [this, &sheet](const std::vector<std::string>& items) {
    type_->Clear();
    for (const std::string& item : items) type_->Append(wxString::FromUTF8(item));
    // Refilling clears the choice; the other list's item at the same place announces no
    // change of the selected item.
    const int selected = sheet.selectedItem.get();
    if (selected >= 0 && static_cast<unsigned>(selected) < type_->GetCount()) type_->SetSelection(selected);
  });
  showAndFollow(bindings_, sheet.selectedItem, [this](int item) { type_->SetSelection(item); });
  showAndFollow(bindings_, sheet.sliderEnabled, [this](bool enabled) { offset_->Enable(enabled); });
  showAndFollow(bindings_, sheet.sliderValue, [this](int value) { offset_->SetValue(value); });

  mode_->Bind(wxEVT_RADIOBOX, [this, &sheet](wxCommandEvent&) { sheet.updateMode(mode_->GetSelection()); });
  type_->Bind(wxEVT_CHOICE, [this, &sheet](wxCommandEvent&) { sheet.pickedType(type_->GetSelection()); });
  offset_->Bind(wxEVT_SLIDER, [this, &sheet](wxCommandEvent&) { sheet.onOffsetSlider(offset_->GetValue()); });
  Bind(wxEVT_BUTTON, [&sheet](wxCommandEvent&) { sheet.ok(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [&sheet](wxCommandEvent&) { sheet.cancelOperation(); }, wxID_CANCEL);
  showOver(column);
}
