// A popover on wx: a small borderless window next to the control that opened it, which goes
// when the user clicks elsewhere (it stops being the active window) or presses Esc.
#pragma once

#include <wx/dialog.h>

#include <functional>

class PopoverWindow : public wxDialog {
 public:
  // `close` tells the popover's controller, which then drops the window.
  PopoverWindow(wxWindow* anchor, std::function<void()> close);

  // No event may reach the controller once it let the window go.
  bool Destroy() override;

 protected:
  // Sizes the window to its content and shows it below the anchor's bounds (above them at
  // the bottom of the screen).
  void showBelowAnchor(wxSizer* content);

 private:
  wxWindow* anchor_;
  std::function<void()> close_;
};
