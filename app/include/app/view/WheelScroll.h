// A wheel's turn as the vertical scroll amount a desktop gives it, in lines: each notch
// scrolls the lines per notch the desktop is set to, and notches that follow each other
// quickly scroll more, as desktops speed up a wheel that is turned fast. The zoom step moves
// by this amount.
#pragma once

#include <limits>

namespace view {

class WheelScroll {
 public:
  // `notches` turned (fractions from smooth wheels; positive away from the user),
  // `linesPerNotch` the desktop's setting, `now` in seconds of a steady clock.
  double scrollAmount(double notches, double linesPerNotch, double now);

 private:
  double lastNotchAt_ = -std::numeric_limits<double>::infinity();
};

}  // namespace view
