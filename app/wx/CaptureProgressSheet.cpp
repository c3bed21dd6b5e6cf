#include "CaptureProgressSheet.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

CaptureProgressSheet::CaptureProgressSheet(wxWindow* parent, HalvixController& controller)
    : wxDialog(parent, wxID_ANY, "Capture an image", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      controller_(&controller) {
  status_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(280, -1));
  progress_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(280, -1));
  auto* cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(status_, 0, wxEXPAND | wxALL, 10);
  column->Add(progress_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  column->Add(cancelButton, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(column);

  cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
  // Esc and the window manager's close both cancel, as the button does.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
  bindings_.push_back(controller.imageCaptureProgress.subscribe(
      [this](double percent) { progress_->SetValue(static_cast<int>(std::clamp(percent, 0.0, 100.0))); }));
  bindings_.push_back(controller.imageCaptureStatus.subscribe(
      [this](const std::string& text) { status_->SetLabel(wxString::FromUTF8(text)); }));
  status_->SetLabel(wxString::FromUTF8(controller.imageCaptureStatus.get()));
  progress_->SetValue(static_cast<int>(std::clamp(controller.imageCaptureProgress.get(), 0.0, 100.0)));
  CentreOnParent();
}

CaptureProgressSheet::~CaptureProgressSheet() { detach(); }

void CaptureProgressSheet::detach() {
  bindings_.clear();
  controller_ = nullptr;
}

void CaptureProgressSheet::cancel() {
  // The controller's cancel ends the sheet, which destroys this window.
  if (HalvixController* controller = controller_) controller->cancelImageCapture();
}
