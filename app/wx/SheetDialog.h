// A sheet on the model window: a dialog over the window that takes its input while it is up
// (the window itself stays inert until the sheet ends), without a modal loop of its own. Esc
// and the close box press its Cancel button, as in any wx dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

class SheetDialog : public wxDialog {
 public:
  // Made before its controls, which may take the keyboard at once.
  SheetDialog(wxWindow* window, const wxString& title)
      : wxDialog(window, wxID_ANY, title), window_(window), focusBefore_(wxWindow::FindFocus()) {}

  // The window takes input again as soon as the sheet goes, the keyboard where it was before;
  // nothing reaches the sheet's controller, which let it go, until wx deletes the controls.
  bool Destroy() override;

 protected:
  // Sizes the dialog to its content and shows it over the window.
  void showOver(wxSizer* content);

 private:
  wxWeakRef<wxWindow> window_;
  wxWeakRef<wxWindow> focusBefore_;  // where the keyboard was when the sheet came up
};
