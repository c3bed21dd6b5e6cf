/*
 * Shows a borderless dialog that floats on the anchor's top-level window. It calls close_ when it
 * loses activation, on Esc, or from its close box. Destroy first turns off event handling, so the
 * controller hears nothing after it dropped the window.
 */
#include "PopoverWindow.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>

PopoverWindow::PopoverWindow(wxWindow* anchor, std::function<void()> close)
    : wxDialog(wxGetTopLevelParent(anchor), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxBORDER_SIMPLE | wxFRAME_FLOAT_ON_PARENT),
      anchor_(anchor),
      close_(std::move(close)) {
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    // Losing activation means the user clicked elsewhere. Skip keeps wx's own activation handling.
    if (!event.GetActive()) close_();
    event.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) close_();
    else event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close_(); });
}

bool PopoverWindow::Destroy() {
  SetEvtHandlerEnabled(false);
  for (wxWindow* child : GetChildren()) child->SetEvtHandlerEnabled(false);
  return wxDialog::Destroy();
}

void PopoverWindow::showBelowAnchor(wxSizer* content) {
  SetSizerAndFit(content);
  const wxRect bounds = anchor_->GetScreenRect();
  const wxRect screen = wxDisplay(anchor_).GetClientArea();
  // Below the anchor, or above it where the screen ends (the footer's controls).
  const int below = bounds.GetBottom() + 2;
  // Example: anchor top 650 and bottom 700, popover 200 high, screen bottom 800. Since 702 + 200 >
  // 800, y = 650 - 2 - 200 = 448.
  const int y = below + GetSize().GetHeight() <= screen.GetBottom() ? below : bounds.GetTop() - 2 - GetSize().GetHeight();
  // The left edge is clamped so the right edge stays on screen.
  Move(std::min(bounds.GetLeft(), screen.GetRight() - GetSize().GetWidth()), y);
  Show();
  Raise();
}
