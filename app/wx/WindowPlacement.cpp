#include "WindowPlacement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "HalvixFrame.h"

namespace {

constexpr int kGap = 8;

ScreenRect fromWx(const wxRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Free for the panel: on the screen, over no other window, and over no part of the model
// window but its picture.
bool isFree(const ScreenRect& place, const PanelSurroundings& around) {
  if (place.x < around.screen.x || place.y < around.screen.y || place.right() > around.screen.right() ||
      place.bottom() > around.screen.bottom())
    return false;
  for (const ScreenRect& other : around.others)
    if (!place.intersection(other).empty()) return false;
  const ScreenRect overWindow = place.intersection(around.window);
  return overWindow.area() == overWindow.intersection(around.picture).area();
}

}  // namespace

ScreenRect ScreenRect::intersection(const ScreenRect& other) const {
  const int left = std::max(x, other.x), top = std::max(y, other.y);
  const int width = std::min(right(), other.right()) + 1 - left, height = std::min(bottom(), other.bottom()) + 1 - top;
  if (empty() || other.empty() || width <= 0 || height <= 0) return {};
  return {left, top, width, height};
}

ScreenPoint panelPlace(int width, int height, const PanelSurroundings& around) {
  const ScreenPoint beside{around.window.right() + kGap, around.window.y};
  // Each edge the panel may rest against: the window's side and top, the picture's top (just
  // under the header), the screen's right edge and the sides and bottoms of the other windows.
  std::vector<int> xs{beside.x, around.screen.right() + 1 - width};
  std::vector<int> ys{beside.y};
  if (!around.picture.empty()) ys.push_back(around.picture.y);
  for (const ScreenRect& other : around.others) {
    xs.insert(xs.end(), {other.x - kGap - width, other.right() + kGap});
    ys.insert(ys.end(), {other.y, other.bottom() + kGap});
  }
  // Least of the picture covered first, then nearest to the place beside the window.
  std::optional<ScreenPoint> best;
  std::pair<long long, long long> bestCost;
  for (int x : xs)
    for (int y : ys) {
      const ScreenRect place{x, y, width, height};
      if (!isFree(place, around)) continue;
      const long long dx = x - beside.x, dy = y - beside.y;
      const std::pair cost{place.intersection(around.picture).area(), dx * dx + dy * dy};
      if (!best || cost < bestCost) best = ScreenPoint{x, y}, bestCost = cost;
    }
  if (best) return *best;
  const int rightmost = around.screen.right() + 1 - width;
  return {std::max(around.screen.x, std::min(beside.x, rightmost)), beside.y};
}

void placeBeside(wxWindow& panel, const wxWindow& window) {
  PanelSurroundings around;
  around.screen = fromWx(wxDisplay(&window).GetClientArea());
  around.window = fromWx(window.GetScreenRect());
  if (const auto* frame = dynamic_cast<const HalvixFrame*>(&window))
    around.picture = fromWx(frame->renderViewPanel()->GetScreenRect());
  for (const wxWindow* other : wxTopLevelWindows)
    if (other != &panel && other != &window && other->IsShown() && !other->IsBeingDeleted())
      around.others.push_back(fromWx(other->GetScreenRect()));
  const ScreenPoint place = panelPlace(panel.GetSize().GetWidth(), panel.GetSize().GetHeight(), around);
  panel.Move(place.x, place.y);
}
