#include "WindowPlacement.h"

#include <wx/display.h>
#include <wx/window.h>

#include <algorithm>

namespace {

constexpr int kGap = 8;

}  // namespace

void placeBeside(wxWindow& panel, const wxWindow& window) {
  const wxRect beside = window.GetScreenRect();
  const wxRect screen = wxDisplay(&window).GetClientArea();
  const int rightmost = screen.GetLeft() + screen.GetWidth() - panel.GetSize().GetWidth();
  const int x = std::max(screen.GetLeft(), std::min(beside.GetRight() + kGap, rightmost));
  panel.Move(x, beside.GetTop());
}
