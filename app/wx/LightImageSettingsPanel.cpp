/*
 * Builds the floating Light & Image tool window over the model window. The renderer's exposure,
 * gamma and light levels appear as number fields built by numberField, each subscription kept in
 * bindings_. A combo box of saved setting names follows the panel controller's settingsNames and
 * comboText, and its Save, Delete and Reset All buttons forward to that controller. Showing and
 * hiding follow panel.isVisible, and the close box asks the controller to close.
 */
#include "LightImageSettingsPanel.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "WindowPlacement.h"
#include "app/panels/HalvixLightImageSettingsController.h"

LightImageSettingsPanel::LightImageSettingsPanel(wxWindow* window, HalvixLightImageSettingsController& panel,
                                                 HalvixRenderer& renderer)
    : wxFrame(window, wxID_ANY, "Light & Image", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT) {
  auto* content = new wxPanel(this);
  auto* grid = new wxFlexGridSizer(2, wxSize(10, 6));
  // Adds a label and its control as one row of the two-column grid; it returns the control so a
  // caller can keep it.
  auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(content, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
    return control;
  };
  exposure_ = numberField(content, bindings_, renderer.exposure, {0, 100, 0.1, 2});
  row("Exposure:", exposure_);
  row("Gamma:", numberField(content, bindings_, renderer.gamma, {0.1, 10, 0.1, 2}));
  row("Sun and sky:", numberField(content, bindings_, renderer.physical, {0, 1000, 1, 1}));
  row("Ambient:", numberField(content, bindings_, renderer.ambient, {0, 1000, 1, 1}));
  row("Artificial lights:", numberField(content, bindings_, renderer.artificial, {0, 1000, 1, 1}));
  row("Light-emitting materials:", numberField(content, bindings_, renderer.lem, {0, 1000, 1, 1}));
  row("Point light radius:", numberField(content, bindings_, renderer.pointLightRadius, {0, 1000, 0.5, 1}));
  row("Sun diameter:", numberField(content, bindings_, renderer.physicalLightDiameter, {0, 45, 0.05, 2}));

  combo_ = new wxComboBox(content, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  auto* save = new wxButton(content, wxID_ANY, "Save");
  auto* remove = new wxButton(content, wxID_ANY, "Delete");
  auto* reset = new wxButton(content, wxID_ANY, "Reset All");
  auto* sets = new wxBoxSizer(wxHORIZONTAL);
  sets->Add(combo_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  sets->Add(save, 0, wxRIGHT, 4);
  sets->Add(remove, 0);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(content, wxID_ANY, "Settings:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  column->Add(sets, 0, wxEXPAND | wxALL, 10);
  column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  column->Add(reset, 0, wxALIGN_RIGHT | wxALL, 10);
  content->SetSizer(column);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(content, 1, wxEXPAND);
  SetSizerAndFit(outer);

  // Clear wipes the combo's text, so the typed text is saved first and put back with ChangeValue,
  // which sends no wxEVT_TEXT and so does not write it back into comboText.
  showAndFollow(bindings_, panel.settingsNames, [this](const std::vector<std::string>& names) {
    const wxString text = combo_->GetValue();
    combo_->Clear();
    for (const std::string& name : names) combo_->Append(wxString::FromUTF8(name));
    combo_->ChangeValue(text);
  });
  showAndFollow(bindings_, panel.comboText, [this](const std::string& text) {
    // Text that came from the field itself already matches and is left alone, so the field is not
    // rewritten while the user types.
    if (combo_->GetValue().utf8_string() != text) combo_->ChangeValue(wxString::FromUTF8(text));
  });
  showAndFollow(bindings_, panel.isVisible, [this, window](bool visible) {
    // Placed when it first shows, among the windows on the screen then; afterwards it stays
    // where the user left it.
    if (visible && !placed_) placeBeside(*this, *window);
    // Once shown, placed_ stays true, so later showings keep the user's position; hiding before
    // the first showing does not set it.
    placed_ = placed_ || visible;
    Show(visible);
  });
  combo_->Bind(wxEVT_TEXT, [this, &panel](wxCommandEvent&) { panel.comboText.set(combo_->GetValue().utf8_string()); });
  // The text is set before the index is reported, so comboText already holds the chosen name when
  // lightSettingsSelected runs.
  combo_->Bind(wxEVT_COMBOBOX, [this, &panel](wxCommandEvent&) {
    panel.comboText.set(combo_->GetValue().utf8_string());
    panel.lightSettingsSelected(combo_->GetSelection());
  });
  save->Bind(wxEVT_BUTTON, [&panel](wxCommandEvent&) { panel.saveClicked(); });
  remove->Bind(wxEVT_BUTTON, [&panel](wxCommandEvent&) { panel.deleteClicked(); });
  reset->Bind(wxEVT_BUTTON, [&panel](wxCommandEvent&) { panel.resetAllClicked(); });
  // The handler neither skips the event nor destroys the frame, so the frame stays alive and its
  // visibility is left to the isVisible follower.
  Bind(wxEVT_CLOSE_WINDOW, [&panel](wxCloseEvent&) { panel.close(); });
}
