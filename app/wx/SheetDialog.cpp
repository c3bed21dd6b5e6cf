#include "SheetDialog.h"

#include <wx/sizer.h>

SheetDialog::SheetDialog(wxWindow* window, const wxString& title, std::function<void()> cancel)
    : wxDialog(window, wxID_ANY, title), window_(window), cancel_(std::move(cancel)) {
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) cancel_();
    else event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel_(); });
}

bool SheetDialog::Destroy() {
  if (window_) window_->Enable();
  // The controller the controls act on is gone: nothing may reach it until wx deletes them.
  SetEvtHandlerEnabled(false);
  for (wxWindow* child : GetChildren()) child->SetEvtHandlerEnabled(false);
  return wxDialog::Destroy();
}

void SheetDialog::showOver(wxSizer* content) {
  SetSizerAndFit(content);
  CentreOnParent();
  if (window_) window_->Disable();
  Show();
  Raise();
}
