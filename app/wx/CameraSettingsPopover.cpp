#include "CameraSettingsPopover.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/panels/CameraSettingsController.h"

CameraSettingsPopover::CameraSettingsPopover(wxWindow* anchor, CameraSettingsController& popover)
    : PopoverWindow(anchor, [&popover] { popover.close(); }) {
  HalvixRenderer& renderer = *popover.renderer;
  auto* grid = new wxFlexGridSizer(2, wxSize(10, 6));
  auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
  };
  fieldOfView_ = numberField(this, bindings_, popover.fieldOfViewDegrees, {1, 170, 1, 1});
  row("Field of view (°):", fieldOfView_);
  auto* depthOfField = new wxCheckBox(this, wxID_ANY, "");
  showAndFollow(bindings_, renderer.dof, [depthOfField](bool on) { depthOfField->SetValue(on); });
  depthOfField->Bind(wxEVT_CHECKBOX, [depthOfField, &renderer](wxCommandEvent&) { renderer.dof = depthOfField->GetValue(); });
  row("Depth of field:", depthOfField);
  row("Aperture radius (mm):", numberField(this, bindings_, popover.apertureMillimetres, {0, 1000, 0.5, 1}));
  row("Focus distance:", numberField(this, bindings_, renderer.focusDistance, {0, 1000, 0.1, 2}));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxALL, 10);
  showBelowAnchor(column);
}
