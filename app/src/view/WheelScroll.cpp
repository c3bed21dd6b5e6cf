#include "app/view/WheelScroll.h"

#include <algorithm>

namespace view {

namespace {

// Notches closer together than this scroll more, in proportion, up to the largest factor.
constexpr double kQuickInterval = 0.12;  // seconds
constexpr double kLargestAcceleration = 4.0;

}  // namespace

double WheelScroll::scrollAmount(double notches, double linesPerNotch, double now) {
  const double interval = now - lastNotchAt_;
  lastNotchAt_ = now;
  const double acceleration =
      interval > 0 ? std::clamp(kQuickInterval / interval, 1.0, kLargestAcceleration) : kLargestAcceleration;
  return notches * linesPerNotch * acceleration;
}

}  // namespace view
