// A sheet on the model window: a dialog over the window that takes its input while it is up
// (the window itself stays inert until the sheet ends), without a modal loop of its own. Esc
// and the close box press its Cancel button, as in any wx dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

class SheetDialog : public wxDialog {
 public:
  SheetDialog(wxWindow* window, const wxString& title) : wxDialog(window, wxID_ANY, title), window_(window) {}

  // The window takes input again as soon as the sheet goes; nothing reaches the sheet's
  // controller, which let it go, until wx deletes the controls.
  bool Destroy() override;

 protected:
  // Sizes the dialog to its content and shows it over the window.
  void showOver(wxSizer* content);

 private:
  wxWeakRef<wxWindow> window_;
};
