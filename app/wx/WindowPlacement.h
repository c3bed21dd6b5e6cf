// Where a window of its own that serves the model window opens (the presets window, the light
// and image panel). Without a window manager a window without a position opens at the screen's
// corner, over the model window's header; and on a screen little wider than the model window
// there is no room beside it, so a panel must go over the picture, clear of the header's and
// footer's controls and of the other panels. The geometry is plain arithmetic on rectangles;
// `placeBeside` gathers them from the screen.
#pragma once

#include <vector>

class wxWindow;

// A rectangle on the screen in pixels, y growing downward; right and bottom are its last
// column and row, as in wx.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;

  int right() const { return x + width - 1; }
  int bottom() const { return y + height - 1; }
  bool empty() const { return width <= 0 || height <= 0; }
  // The pixels both hold; empty when they do not meet.
  ScreenRect intersection(const ScreenRect& other) const;
  long long area() const { return empty() ? 0 : static_cast<long long>(width) * height; }
};

struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct PanelSurroundings {
  ScreenRect screen;   // the part of the display that windows may take
  ScreenRect window;   // the model window
  ScreenRect picture;  // the part of the model window a panel may cover; empty: none of it
  std::vector<ScreenRect> others;  // other windows on the screen, never covered
};

// The top-left corner for a panel of `width` x `height`. Beside the model window, its top at
// the window's, where that is on the screen and free; else the free place nearest to that,
// beside or below the other windows or over the right of the picture below the header, which
// covers least of the picture. Where there is none, beside the window moved left as far as
// needed to stay on the screen.
ScreenPoint panelPlace(int width, int height, const PanelSurroundings& around);

// Moves `panel` there for `window`: the picture is a model window's render view, the other
// windows every other window shown.
void placeBeside(wxWindow& panel, const wxWindow& window);
