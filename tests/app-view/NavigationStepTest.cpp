// The navigation step as a function: keys, buttons and modifiers against the camera they
// produce, the step interval cap, acceleration, and the moved/not-moved thresholds.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>

#include "app/view/NavigationStep.h"
#include "engine/CameraHelpers.h"

using namespace view;

namespace {

// At `position`, looking along -X with Z up: forward is -X, left is -Y.
engine::Camera LevelCamera(Eigen::Vector3f position = Eigen::Vector3f::Zero()) {
  engine::Camera camera;
  for (int i = 0; i < 3; ++i) camera.position[i] = position[i];
  camera.direction[0] = -1;
  camera.up[2] = 1;
  camera.fov = 0.8f;
  camera.target[0] = -100;
  camera.focusDistance = 42;
  return camera;
}

engine::Camera Looking(Eigen::Vector3f direction, Eigen::Vector3f up) {
  engine::Camera camera = LevelCamera();
  for (int i = 0; i < 3; ++i) {
    camera.direction[i] = direction[i];
    camera.up[i] = up[i];
  }
  return camera;
}

Eigen::Vector3f Position(const engine::Camera& c) { return {c.position[0], c.position[1], c.position[2]}; }
Eigen::Vector3f Direction(const engine::Camera& c) { return {c.direction[0], c.direction[1], c.direction[2]}; }
Eigen::Vector3f Up(const engine::Camera& c) { return {c.up[0], c.up[1], c.up[2]}; }

NavigationInput Input() {
  NavigationInput input;
  input.viewSize = {640, 640};
  input.pointer = {320, 320};
  return input;
}

PressAnchor AnchorAt(ViewPoint start) {
  PressAnchor anchor;
  anchor.mouseStart = anchor.mouseLast = start;
  return anchor;
}

void ExpectNear(const Eigen::Vector3f& actual, const Eigen::Vector3f& expected, float tolerance = 1e-4f) {
  EXPECT_LT((actual - expected).norm(), tolerance) << "actual " << actual.transpose() << " expected "
                                                   << expected.transpose();
}

}  // namespace

struct KeyCase {
  const char* name;
  HeldKeys keys;
  bool shift;
  Eigen::Vector3f move;  // for dt = 0.1 s from factor 1
};

class KeyMoves : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMoves, MoveTheCameraByFiftyInchesPerSecondTimesTheFactor) {
  const KeyCase& c = GetParam();
  NavigationInput input = Input();
  input.keys = c.keys;
  input.modifiers.shift = c.shift;
  const NavigationStep step = ComputeNavigationStep(input, PressAnchor{}, LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), c.move);
  // Keys translate only: the view keeps its direction, up and lens.
  ExpectNear(Direction(*step.camera), {-1, 0, 0});
  ExpectNear(Up(*step.camera), {0, 0, 1});
  EXPECT_EQ(step.camera->focusDistance, 42);
  EXPECT_EQ(step.camera->target[0], -100);
}

// With Shift the factor first rises by 10 x 0.1 s to 2, so the same keys move twice as far.
INSTANTIATE_TEST_SUITE_P(
    EachKey, KeyMoves,
    ::testing::Values(KeyCase{"w", {.forward = true}, false, {-5, 0, 0}},
                      KeyCase{"s", {.backward = true}, false, {5, 0, 0}},
                      KeyCase{"a", {.left = true}, false, {0, -5, 0}},
                      KeyCase{"d", {.right = true}, false, {0, 5, 0}},
                      KeyCase{"space", {.space = true}, false, {0, 0, 5}},
                      KeyCase{"shiftSpace", {.space = true}, true, {0, 0, -10}},
                      KeyCase{"shiftW", {.forward = true}, true, {-10, 0, 0}},
                      KeyCase{"wAndD", {.forward = true, .right = true}, false, {-5, 5, 0}},
                      KeyCase{"wAndS", {.forward = true, .backward = true, .space = true}, false, {0, 0, 5}}),
    [](const auto& test) { return test.param.name; });

TEST(NavigationStep, KeysMoveNothingOutsideTheKeyWindowAndF5NeverMoves) {
  NavigationInput input = Input();
  input.keys.forward = true;
  input.isKeyWindow = false;
  EXPECT_FALSE(ComputeNavigationStep(input, PressAnchor{}, LevelCamera(), 0.1, 1.0, 0).camera);
  input = Input();
  input.keys.f5 = true;
  EXPECT_FALSE(ComputeNavigationStep(input, PressAnchor{}, LevelCamera(), 0.1, 1.0, 0).camera);
}

TEST(NavigationStep, StepIntervalIsZeroBeforeTheFirstStepAndCappedAfterAStall) {
  EXPECT_EQ(StepInterval(500.0, 0.0), 0.0);
  EXPECT_NEAR(StepInterval(500.0 + 1.0 / 60, 500.0), 1.0 / 60, 1e-9);
  EXPECT_EQ(StepInterval(505.0, 500.0), 0.10000000149011612);
}

TEST(NavigationStep, ShiftRaisesTheFactorToTenInOneSecondAndItFallsAtTwentyPerSecond) {
  double factor = 1.0;
  for (int tick = 0; tick < 60; ++tick) factor = NextAccelFactor(factor, true, 1.0 / 60);
  EXPECT_NEAR(factor, 10.0, 1e-9);
  EXPECT_EQ(NextAccelFactor(factor, true, 0.1), 10.0);
  EXPECT_NEAR(NextAccelFactor(10.0, false, 0.1), 8.0, 1e-12);
  EXPECT_EQ(NextAccelFactor(1.5, false, 0.1), 1.0);
  EXPECT_EQ(NextAccelFactor(1.0, false, 0.1), 1.0);
}

struct ModeCase {
  uint32_t buttons;
  Modifiers modifiers;
  MouseMode mode;
};

class MouseModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MouseModes, FollowTheLiveButtonMaskAndModifiers) {
  EXPECT_EQ(SelectMouseMode(GetParam().buttons, GetParam().modifiers), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MouseModes,
    ::testing::Values(ModeCase{MouseButton_Left, {}, MouseMode::Drive},
                      ModeCase{MouseButton_Left, {.shift = true}, MouseMode::Drive},
                      ModeCase{MouseButton_Left, {.control = true}, MouseMode::DateTime},
                      ModeCase{MouseButton_Left | MouseButton_Middle, {}, MouseMode::Drive},
                      ModeCase{MouseButton_Left | MouseButton_Right, {}, MouseMode::None},
                      ModeCase{MouseButton_Middle, {}, MouseMode::Orbit},
                      ModeCase{MouseButton_Middle, {.shift = true}, MouseMode::Pan},
                      ModeCase{MouseButton_Right | MouseButton_Middle, {}, MouseMode::Orbit},
                      ModeCase{MouseButton_Right | MouseButton_Middle, {.shift = true}, MouseMode::Pan},
                      ModeCase{MouseButton_Right, {.control = true}, MouseMode::Look},
                      ModeCase{0, {.shift = true}, MouseMode::None}));

TEST(NavigationStep, BothOuterButtonsMoveNothingButKeysStillDo) {
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Left | MouseButton_Right;
  input.pointer = {400, 100};
  const PressAnchor anchor = AnchorAt({320, 320});
  EXPECT_FALSE(ComputeNavigationStep(input, anchor, LevelCamera(), 0.1, 1.0, 0).camera);
  input.keys.forward = true;
  const NavigationStep step = ComputeNavigationStep(input, anchor, LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), {-5, 0, 0});
  ExpectNear(Direction(*step.camera), {-1, 0, 0});
}

TEST(NavigationStep, LookTurnsByPiPerThousandPixelsRightwardAndDownward) {
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Right;
  input.pointer = {420, 320};  // 100 px right of the last step
  NavigationStep step = ComputeNavigationStep(input, AnchorAt({320, 320}), LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  const float angle = 0.1f * engine::kEnginePi;
  // Facing -X, right is +Y.
  ExpectNear(Direction(*step.camera), {-std::cos(angle), std::sin(angle), 0});
  ExpectNear(Position(*step.camera), {0, 0, 0});

  input.pointer = {320, 420};  // 100 px down
  step = ComputeNavigationStep(input, AnchorAt({320, 320}), LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Direction(*step.camera), {-std::cos(angle), 0, -std::sin(angle)});
  ExpectNear(Up(*step.camera), {-std::sin(angle), 0, std::cos(angle)});
}

TEST(NavigationStep, DriveSpeedAndTurnFollowThePointersOffsetFromThePress) {
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Left;
  // A tenth of the view's height above and right of the press: 50 in/s forward, pi/12 rad/s right.
  input.pointer = {384, 256};
  const NavigationStep step = ComputeNavigationStep(input, AnchorAt({320, 320}), LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), {-5, 0, 0});
  const float turn = static_cast<float>(kRotationSpeed * 0.1);
  ExpectNear(Direction(*step.camera), {-std::cos(turn), std::sin(turn), 0});
}

struct SteepCase {
  const char* name;
  Eigen::Vector3f direction, up;
};

class DriveLookingSteeply : public ::testing::TestWithParam<SteepCase> {};

// Straight up or down the direction has no horizontal part: the up vector's stands in, with
// the sign that keeps "pointer above the press" driving the way the view faces.
TEST_P(DriveLookingSteeply, DrivesAlongTheFacingAndKeysOnlyRise) {
  const engine::Camera camera = Looking(GetParam().direction, GetParam().up);
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Left;
  input.pointer = {320, 256};
  NavigationStep step = ComputeNavigationStep(input, AnchorAt({320, 320}), camera, 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), {-5, 0, 0});

  input = Input();
  input.keys = {.forward = true, .left = true, .space = true};
  step = ComputeNavigationStep(input, PressAnchor{}, camera, 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), {0, 0, 5});
}

INSTANTIATE_TEST_SUITE_P(Table, DriveLookingSteeply,
                         ::testing::Values(SteepCase{"down", {0, 0, -1}, {-1, 0, 0}},
                                           SteepCase{"up", {0, 0, 1}, {1, 0, 0}}),
                         [](const auto& test) { return test.param.name; });

TEST(NavigationStep, OrbitCirclesTheCentreAndKeepsFacingIt) {
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Middle;
  input.pointer = {-180, 320};  // 500 px left: a quarter turn to the left
  PressAnchor anchor = AnchorAt({320, 320});
  anchor.orbitCenter = {0, 0, 0};
  const NavigationStep step = ComputeNavigationStep(input, anchor, LevelCamera({100, 0, 0}), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  ExpectNear(Position(*step.camera), {0, 100, 0}, 1e-3f);
  ExpectNear(Direction(*step.camera), {0, -1, 0});
}

TEST(NavigationStep, PanMovesAcrossTheViewSoTheSceneFollowsThePointer) {
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Middle;
  input.modifiers.shift = true;
  input.pointer = {330, 300};  // 10 px right, 20 px up
  PressAnchor anchor = AnchorAt({320, 320});
  anchor.clickedDepth = 200;
  const NavigationStep step = ComputeNavigationStep(input, anchor, LevelCamera(), 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  const Eigen::Vector3f moved = Position(*step.camera);
  // The camera goes left (-Y when facing -X) and down, in the view's plane.
  EXPECT_LT(moved.y(), 0);
  EXPECT_LT(moved.z(), 0);
  EXPECT_NEAR(moved.x(), 0, 1e-5);
  EXPECT_NEAR(moved.z() / moved.y(), 2.0, 1e-3);
  // One pixel covers 2 d tan(fov / 2) / height at the clicked depth.
  EXPECT_NEAR(moved.y(), -10 * 2 * 200 * std::tan(0.4) / 640, 1e-3);
  ExpectNear(Direction(*step.camera), {-1, 0, 0});
}

struct ThresholdCase {
  const char* name;
  double dt;
  double pointerDx;  // right button: turns without moving
  bool moved;
};

class Thresholds : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Thresholds, SmallChangesQueueNoCamera) {
  const ThresholdCase& c = GetParam();
  NavigationInput input = Input();
  if (c.pointerDx != 0) {
    input.pressedButtons = MouseButton_Right;
    input.pointer.x += c.pointerDx;
  } else {
    input.keys.forward = true;
  }
  const NavigationStep step = ComputeNavigationStep(input, AnchorAt({320, 320}), LevelCamera(), c.dt, 1.0, 0);
  EXPECT_EQ(step.camera.has_value(), c.moved);
}

// 50 in/s x dt against 1e-5 in; pi x dx / 1000 against 1e-7 rad.
INSTANTIATE_TEST_SUITE_P(Table, Thresholds,
                         ::testing::Values(ThresholdCase{"moveBelow", 1e-7, 0, false},
                                           ThresholdCase{"moveAbove", 4e-7, 0, true},
                                           ThresholdCase{"firstStep", 0, 0, false},
                                           ThresholdCase{"turnBelow", 0.1, 1e-5, false},
                                           ThresholdCase{"turnAbove", 0.1, 1e-4, true}),
                         [](const auto& test) { return test.param.name; });

TEST(NavigationStep, ADegenerateCameraNeverTurnsIntoNotANumber) {
  engine::Camera camera = LevelCamera();
  camera.direction[0] = 0;
  camera.up[2] = 0;
  NavigationInput input = Input();
  input.keys = {.forward = true, .right = true};
  input.pressedButtons = MouseButton_Right;
  input.pointer = {420, 400};
  const NavigationStep step = ComputeNavigationStep(input, AnchorAt({320, 320}), camera, 0.1, 1.0, 0);
  ASSERT_TRUE(step.camera);
  EXPECT_TRUE(Position(*step.camera).allFinite());
  EXPECT_TRUE(Direction(*step.camera).allFinite());
  EXPECT_TRUE(Up(*step.camera).allFinite());
}

struct DateDragCase {
  const char* name;
  double dx;
  bool shift;
  double dt;
  double days;
};

class DateDrag : public ::testing::TestWithParam<DateDragCase> {};

TEST_P(DateDrag, ControlWithTheLeftButtonMovesTheClockNotTheCamera) {
  const DateDragCase& c = GetParam();
  NavigationInput input = Input();
  input.pressedButtons = MouseButton_Left;
  input.modifiers = {.shift = c.shift, .control = true};
  input.pointer.x += c.dx;
  const NavigationStep step =
      ComputeNavigationStep(input, AnchorAt({320, 320}), LevelCamera(), c.dt, 1.0, 2460000.5);
  ASSERT_TRUE(step.julianDay);
  EXPECT_NEAR(*step.julianDay - 2460000.5, c.days, 1e-9);
  EXPECT_FALSE(step.camera);
}

// 100 px: 3 hours per second; with Shift, 182.5 whole days per second, cut toward zero.
INSTANTIATE_TEST_SUITE_P(Table, DateDrag,
                         ::testing::Values(DateDragCase{"hoursForward", 100, false, 1.0, 0.125},
                                           DateDragCase{"hoursBack", -100, false, 0.1, -0.0125},
                                           DateDragCase{"daysSmallDragNothing", 10, true, 1.0 / 60, 0},
                                           DateDragCase{"daysPerTick", 100, true, 1.0 / 60, 3},
                                           DateDragCase{"daysBack", -100, true, 1.0 / 60, -3}),
                         [](const auto& test) { return test.param.name; });
