#include "SheetDialog.h"

#include <wx/sizer.h>

bool SheetDialog::Destroy() {
  if (window_) window_->Enable();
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
