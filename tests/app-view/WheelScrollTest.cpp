// A wheel notch scrolls the desktop's lines per notch, more when notches come quickly, and
// the zoom step moves by that amount with its own formula.
#include <gtest/gtest.h>

#include "app/view/WheelScroll.h"
#include "app/view/ZoomStep.h"

namespace {

TEST(WheelScroll, SlowNotchesScrollTheDesktopsLinesEach) {
  view::WheelScroll wheel;
  EXPECT_EQ(wheel.scrollAmount(1, 3, 10.0), 3.0);
  EXPECT_EQ(wheel.scrollAmount(-1, 3, 11.0), -3.0);
  EXPECT_EQ(wheel.scrollAmount(1, 5, 12.0), 5.0) << "the desktop's setting, whatever it is";
  EXPECT_EQ(wheel.scrollAmount(0.5, 3, 13.0), 1.5) << "a smooth wheel's part of a notch";
}

TEST(WheelScroll, FasterTurnsScrollMoreUpToALimit) {
  view::WheelScroll wheel;
  wheel.scrollAmount(1, 3, 0.0);
  const double quick = wheel.scrollAmount(1, 3, 0.06);
  const double quicker = wheel.scrollAmount(1, 3, 0.09);
  EXPECT_GT(quick, 3.0);
  EXPECT_GT(quicker, quick);
  EXPECT_EQ(wheel.scrollAmount(1, 3, 0.091), 12.0) << "at most four times";
  EXPECT_EQ(wheel.scrollAmount(1, 3, 5.0), 3.0) << "a pause starts over";
}

TEST(WheelScroll, OneSlowNotchMovesAVisibleShareOfTheDistanceToThePickedPoint) {
  view::WheelScroll wheel;
  engine::Camera camera;
  camera.direction[0] = 1;
  camera.up[2] = 1;
  camera.fov = 1.0f;
  const Eigen::Vector3f hit(1000, 0, 0);
  const engine::Camera moved = view::ComputeZoomStep(camera, {50, 50}, {100, 100}, hit, {}, wheel.scrollAmount(1, 3, 1.0));
  // 5 % of the distance times three lines over ten: 1.5 % of the way.
  EXPECT_FLOAT_EQ(moved.position[0], 15.0f);
}

}  // namespace
