#include "SheetDialog.h"

#include <wx/sizer.h>

bool SheetDialog::Destroy() {
  if (window_) {
    window_->Enable();
    // Disabled, the window lost the keyboard, and without a window manager nothing hands it
    // back: it goes back to the control that had it (the render view).
    if (focusBefore_) focusBefore_->SetFocus();
  }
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
