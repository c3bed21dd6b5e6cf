// A sheet on the model window: a dialog over the window that takes its input while it is up
// (the window itself stays inert until the sheet ends), without a modal loop of its own.
// Esc and the close box cancel it.
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <functional>

class SheetDialog : public wxDialog {
 public:
  // `cancel` ends the sheet without its result; the controller then drops the dialog.
  SheetDialog(wxWindow* window, const wxString& title, std::function<void()> cancel);
  // The window takes input again as soon as the sheet goes.
  bool Destroy() override;

 protected:
  // Sizes the dialog to its content and shows it over the window.
  void showOver(wxSizer* content);

 private:
  wxWeakRef<wxWindow> window_;
  std::function<void()> cancel_;
};
