// HalvixRenderView over fakes on a loop the test drives: which events are taken, the input
// and wheel timers, the fast preview, the end of a movement, picking and the host sync.
#include <Eigen/Geometry>

#include "ViewTestSupport.h"
#include "engine/DateHelpers.h"
#include "platform/PlainMainLoop.h"

using namespace viewtest;

namespace {

const std::u32string kW = U"w";

float Distance(const Eigen::Vector3f& a, const Eigen::Vector3f& b) { return (a - b).norm(); }

}  // namespace

using RenderViewKeys = ViewFixture;

TEST_F(RenderViewKeys, AHeldKeyStartsTheInputTimerAndEachTickMovesBySpeedTimesInterval) {
  EXPECT_TRUE(view.keyDown(kW, false));
  EXPECT_TRUE(view.isHandlingInput());
  EXPECT_TRUE(view.isMoving());
  loop.advance(kTick);
  EXPECT_NEAR(renderer->position().x(), -50.0 * kTick, 1e-4);
  loop.advance(9 * kTick);
  EXPECT_NEAR(renderer->position().x(), -50.0 * 10 * kTick, 1e-3);
  EXPECT_EQ(delegate.moved, 10);
  // Keys render at the size last set: no fast preview.
  EXPECT_TRUE(renderer->imageSizes.empty());
  EXPECT_FALSE(renderer->fast);
}

TEST_F(RenderViewKeys, AStepAfterAStallMovesAsIfATenthOfASecondHadPassed) {
  view.keyDown(kW, false);
  loop.stall(3.0);
  loop.advance(0);
  EXPECT_NEAR(renderer->position().x(), -50.0 * 0.1, 1e-4);
}

TEST_F(RenderViewKeys, ReleasingTheLastKeyEndsTheMovementOnce) {
  view.keyDown(U"w", false);
  view.keyDown(U"d", false);
  loop.advance(kTick);
  view.keyUp(U"w", false);
  EXPECT_TRUE(view.isHandlingInput());
  EXPECT_EQ(delegate.ended, 0);
  EXPECT_FALSE(renderer->skipMark);
  view.keyUp(U"d", false);
  EXPECT_FALSE(view.isHandlingInput());
  EXPECT_EQ(delegate.ended, 1);
  EXPECT_TRUE(renderer->skipMark);
  EXPECT_EQ(loop.liveTimers(), 0u);
  const int moved = delegate.moved;
  loop.advance(1.0);
  EXPECT_EQ(delegate.moved, moved);
}

TEST_F(RenderViewKeys, ReleasingAKeyThatIsNotHeldEndsNothing) {
  for (const std::u32string& key : {std::u32string(U"x"), std::u32string(U"w")}) view.keyUp(key, false);
  EXPECT_EQ(delegate.ended, 0);
  EXPECT_FALSE(renderer->skipMark);
}

TEST_F(RenderViewKeys, ReleasingEverythingResetsTheAcceleration) {
  surface.mods.shift = true;
  view.keyDown(kW, false);
  loop.advance(0.5);
  EXPECT_GT(view.accelFactor(), 5.0);
  view.keyUp(kW, false);
  EXPECT_EQ(view.accelFactor(), 1.0);
}

struct KeyDownCase {
  const char* name;
  std::u32string characters;
  bool repeat;
  bool taken;
};

class KeyDownTable : public ViewFixture, public ::testing::WithParamInterface<KeyDownCase> {};

TEST_P(KeyDownTable, OnlyTheNavigationKeysAreTaken) {
  const KeyDownCase& c = GetParam();
  EXPECT_EQ(view.keyDown(c.characters, c.repeat), c.taken);
  EXPECT_EQ(view.isHandlingInput(), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDownTable,
    ::testing::Values(KeyDownCase{"w", U"w", false, true}, KeyDownCase{"space", U" ", false, true},
                      KeyDownCase{"f5", std::u32string(1, view::kF5Character), false, true},
                      // Shift before the letter makes it upper case: not a direction key.
                      KeyDownCase{"shiftW", U"W", false, false}, KeyDownCase{"escape", U"\x1b", false, false},
                      KeyDownCase{"repeat", U"w", true, false}, KeyDownCase{"twoCharacters", U"wd", false, false},
                      KeyDownCase{"none", U"", false, false}),
    [](const auto& test) { return test.param.name; });

TEST_F(RenderViewKeys, NothingIsTakenBeforeInputIsEnabled) {
  view.isUserInteractionEnabled = false;
  EXPECT_FALSE(view.keyDown(kW, false));
  view.mouseDown(MouseButton::Left, {10, 10});
  view.scrollWheel({10, 10}, 1);
  EXPECT_FALSE(view.isHandlingInput());
  EXPECT_EQ(renderer->setCameraCount, 0);
  EXPECT_TRUE(renderer->imageSizes.empty());
}

TEST_F(RenderViewKeys, DuringAnAnimationKeysGoOnAndAHeldFlagWaitsForALaterRelease) {
  view.keyDown(kW, false);
  view.shouldUpdateOnResize = false;
  EXPECT_FALSE(view.keyDown(U"d", false));
  view.keyUp(kW, false);
  EXPECT_TRUE(view.heldKeys().forward);
  view.shouldUpdateOnResize = true;
  view.keyUp(kW, false);
  EXPECT_FALSE(view.heldKeys().forward);
}

TEST_F(RenderViewKeys, ALetterReleasedWithShiftDownIsStillReleased) {
  view.keyDown(kW, false);
  view.keyUp(U"W", false);
  EXPECT_FALSE(view.heldKeys().forward);
  EXPECT_FALSE(view.isHandlingInput());
}

TEST_F(RenderViewKeys, LosingFocusReleasesEveryKeyAndEndsTheMovement) {
  view.keyDown(kW, false);
  view.keyDown(U" ", false);
  view.focusLost();
  EXPECT_FALSE(view.heldKeys().any());
  EXPECT_FALSE(view.isHandlingInput());
  EXPECT_EQ(delegate.ended, 1);
  const Eigen::Vector3f stopped = renderer->position();
  loop.advance(1.0);
  EXPECT_EQ(renderer->position(), stopped);
  // Losing focus with nothing held is no movement to end.
  view.focusLost();
  EXPECT_EQ(delegate.ended, 1);
}

TEST_F(RenderViewKeys, AStepThatMovesNothingQueuesNoCameraButIsStillReported) {
  view.keyDown(std::u32string(1, view::kF5Character), false);
  loop.advance(kTick);
  EXPECT_EQ(renderer->setCameraCount, 0);
  EXPECT_EQ(delegate.moved, 1);
}

TEST_F(RenderViewKeys, ATickArrivingWhileAStepWaitsOnTheEngineIsDropped) {
  renderer->whileSettingCamera = [this] {
    renderer->whileSettingCamera = nullptr;
    loop.advance(3 * kTick);
  };
  view.keyDown(kW, false);
  loop.advance(kTick);
  EXPECT_EQ(renderer->deepestSetCamera, 1);
  EXPECT_EQ(delegate.moved, 1);
  loop.advance(kTick);
  EXPECT_EQ(delegate.moved, 2);
}

using RenderViewMouse = ViewFixture;

TEST_F(RenderViewMouse, HoldingAButtonRendersAFastPreviewAtAThirdOfTheSize) {
  surface.size = {901, 602};
  view.mouseDown(MouseButton::Right, {450, 300});
  EXPECT_EQ(renderer->imageSizes.back(), (ImageSize{300, 200}));
  EXPECT_TRUE(renderer->fast);
  EXPECT_TRUE(view.isHandlingInput());

  surface.buttons = view::MouseButton_Right;
  surface.pointer = {550, 300};
  loop.advance(kTick);
  EXPECT_GT(renderer->direction().y(), 0.1f);  // dragged right, turned right

  surface.buttons = 0;
  view.mouseUp();
  EXPECT_EQ(renderer->imageSizes.back(), (ImageSize{901, 602}));
  EXPECT_FALSE(renderer->fast);
  EXPECT_EQ(delegate.ended, 1);
  EXPECT_TRUE(renderer->skipMark);
  EXPECT_FALSE(view.isHandlingInput());
}

TEST_F(RenderViewMouse, AKeyReleasedDuringADragDoesNotEndTheMovement) {
  view.mouseDown(MouseButton::Left, {450, 300});
  view.keyDown(kW, false);
  view.keyUp(kW, false);
  EXPECT_EQ(delegate.ended, 0);
  EXPECT_TRUE(view.isHandlingInput());
  view.mouseUp();
  EXPECT_EQ(delegate.ended, 1);
}

TEST_F(RenderViewMouse, ControlDragChangesTheDateAndReportsItToTheBridgeAndTheWindow) {
  renderer->sunLongitude = 0;
  renderer->jd = engine::ToJulianDay(2024, 1, 31, 23, 0, 0, 0);
  view.mouseDown(MouseButton::Left, {450, 300});
  surface.buttons = view::MouseButton_Left;
  surface.mods.control = true;
  surface.mods.shift = true;
  surface.pointer = {550, 300};  // three whole days per tick
  loop.advance(kTick);
  ASSERT_FALSE(renderer->dateTimes.empty());
  const HXSIDateTime& reported = renderer->dateTimes.back();
  EXPECT_EQ(std::make_tuple(reported.month, reported.day, reported.hour), std::make_tuple(2, 3, 23)) << reported.day;
  EXPECT_EQ(renderer->setCameraCount, 0);
  // The window's date display is told of every step that changed the date.
  EXPECT_EQ(delegate.dateUpdated, 1);
  loop.advance(kTick);
  EXPECT_EQ(delegate.dateUpdated, 2);

  // Without Control the same drag drives and leaves the date alone.
  surface.mods.control = false;
  loop.advance(kTick);
  EXPECT_EQ(delegate.dateUpdated, 2);
}

class MiddleButton : public ViewFixture {
 protected:
  // Everything under the pointer is a wall 2.54 m (100 in) in front of the camera.
  void SetUp() override {
    renderer->pickAnswer = [](float, float) { return std::optional<Eigen::Vector3f>(Eigen::Vector3f(-2.54f, 0, 0)); };
  }
  // Drags 250 px left: an eighth of a turn around the orbit centre.
  Eigen::Vector3f OrbitFrom(view::ViewPoint press) {
    view.mouseDown(MouseButton::Middle, press);
    surface.buttons = view::MouseButton_Middle;
    surface.pointer = {press.x - 250, press.y};
    loop.advance(kTick);
    return renderer->position();
  }
};

TEST_F(MiddleButton, OrbitsAroundThePointInTheMiddleOfTheView) {
  const Eigen::Vector3f centre(-100, 0, 0);
  const Eigen::Vector3f moved = OrbitFrom({450, 300});
  EXPECT_NEAR(Distance(moved, centre), 100.0f, 1e-2f);
  EXPECT_GT(Distance(moved, Eigen::Vector3f::Zero()), 10.0f);
  EXPECT_EQ(renderer->picks.front(), Eigen::Vector2f(0.5f, 0.5f));
  EXPECT_TRUE(renderer->fast);
}

TEST_F(MiddleButton, WithTheCameraLinkedOrbitsAroundTheHostsTarget) {
  renderer->linked = true;
  HXSICamera host{};
  host.target = {0, 300, 0};
  renderer->hostCamera = host;
  const Eigen::Vector3f moved = OrbitFrom({450, 300});
  EXPECT_NEAR(Distance(moved, Eigen::Vector3f(0, 300, 0)), 300.0f, 1e-1f);
}

TEST_F(MiddleButton, AHostThatCannotBeAskedLeavesThePickedCentre) {
  renderer->linked = true;
  const Eigen::Vector3f moved = OrbitFrom({450, 300});
  EXPECT_NEAR(Distance(moved, Eigen::Vector3f(-100, 0, 0)), 100.0f, 1e-2f);
}

TEST_F(MiddleButton, WithoutAHitOrbitsAPointAsFarAheadAsTheScenesCentre) {
  renderer->pickAnswer = nullptr;
  renderer->box = {Eigen::Vector3f(30, 40, 0), Eigen::Vector3f(30, 40, 0)};  // centre 50 in away
  const Eigen::Vector3f moved = OrbitFrom({450, 300});
  EXPECT_NEAR(Distance(moved, Eigen::Vector3f(-50, 0, 0)), 50.0f, 1e-2f);
}

TEST_F(MiddleButton, PanMovesOnePixelsWorthAtTheDepthUnderThePointer) {
  surface.size = {600, 600};
  renderer->camera.fov = 2 * std::atan(0.5f);  // one pixel covers depth / 600
  view.mouseDown(MouseButton::Middle, {300, 300});
  surface.buttons = view::MouseButton_Middle;
  surface.mods.shift = true;
  surface.pointer = {306, 300};
  loop.advance(kTick);
  // 6 px at 100 in depth: 1 in, away from the drag (the scene follows the pointer).
  EXPECT_NEAR(renderer->position().y(), -1.0f, 1e-3f);
}

TEST_F(RenderViewMouse, ACollapsedViewTakesNoClicksOrWheelSteps) {
  surface.size = {0, 0};
  view.mouseDown(MouseButton::Middle, {0, 0});
  view.scrollWheel({0, 0}, 1);
  EXPECT_TRUE(renderer->picks.empty());
  EXPECT_EQ(renderer->setCameraCount, 0);
  EXPECT_FALSE(view.isHandlingInput());
}

using RenderViewWheel = ViewFixture;

TEST_F(RenderViewWheel, AStepZoomsAndPreviewsForOneSecondWithoutReportingIt) {
  renderer->box = {Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(30, 40, 0)};
  view.scrollWheel({450, 300}, 1);
  // Over empty sky with a small scene: a tenth of an inch per wheel unit, straight ahead.
  EXPECT_NEAR(renderer->position().x(), -0.1f, 1e-5f);
  EXPECT_EQ(renderer->imageSizes.back(), (ImageSize{300, 200}));
  EXPECT_TRUE(renderer->fast);
  EXPECT_EQ(delegate.moved + delegate.ended, 0);
  EXPECT_FALSE(renderer->skipMark);
  EXPECT_FALSE(view.isHandlingInput());

  loop.advance(0.99);
  EXPECT_TRUE(renderer->fast);
  loop.advance(0.02);
  EXPECT_FALSE(renderer->fast);
  EXPECT_EQ(renderer->imageSizes.back(), (ImageSize{900, 600}));
}

// What an image capture asks before it takes the engine's size: the preview ends now, and no
// wheel timer, earlier or latest, fires into the capture later.
TEST_F(RenderViewWheel, StoppingNavigationEndsThePreviewAndEveryPendingTimer) {
  view.scrollWheel({450, 300}, 1);
  loop.advance(0.5);
  view.scrollWheel({450, 300}, 1);
  view.keyDown(kW, false);
  view.stopNavigation();
  EXPECT_FALSE(renderer->fast);
  EXPECT_EQ(renderer->imageSizes.back(), (ImageSize{900, 600}));
  EXPECT_FALSE(view.isHandlingInput());
  EXPECT_FALSE(view.heldKeys().forward);
  const size_t sizes = renderer->imageSizes.size();
  const int cameras = renderer->setCameraCount;
  loop.advance(2.0);
  EXPECT_EQ(renderer->imageSizes.size(), sizes);
  EXPECT_EQ(renderer->setCameraCount, cameras);
}

TEST_F(RenderViewWheel, APressCancelsOnlyTheLatestWheelTimer) {
  view.scrollWheel({450, 300}, 1);
  loop.advance(0.5);
  view.scrollWheel({450, 300}, 1);
  loop.advance(0.1);
  view.keyDown(kW, false);
  loop.advance(0.5);  // t = 1.1: the first wheel timer has fired
  EXPECT_EQ(renderer->endFastCount, 1);
  EXPECT_FALSE(renderer->fast);
  view.keyUp(kW, false);
  loop.advance(2.0);
  EXPECT_EQ(renderer->endFastCount, 1);
}

TEST(RenderViewLifetime, GoingAwayCancelsEveryTimer) {
  ManualLoop loop;
  FakeSurface surface;
  {
    HalvixRenderView view(loop, surface, [&] { return loop.now; });
    view.setRenderer(std::make_shared<FakeRenderer>());
    view.isUserInteractionEnabled = true;
    view.scrollWheel({1, 1}, 1);
    view.scrollWheel({2, 2}, 1);
    view.keyDown(kW, false);
    ASSERT_EQ(loop.liveTimers(), 2u);  // the latest wheel timer went with the key press
  }
  EXPECT_EQ(loop.liveTimers(), 0u);
  loop.advance(5.0);
}

using RenderViewSync = ViewFixture;

TEST_F(RenderViewSync, TakesTheHostsCameraAndSunAndKeepsTheLens) {
  HXSICamera host{{10, 20, 30}, {0, 3, 0}, {0, 0, 2}, 0.6f, {10, 50, 30}};
  renderer->hostCamera = host;
  HXSIBackgroundSettings sun{0.1f, 48.0f, 2.0f, 2025, 6, 21, 12, 0, 0, 2.0f};
  renderer->hostSun = sun;
  view.syncCamera();
  EXPECT_EQ(renderer->position(), Eigen::Vector3f(10, 20, 30));
  EXPECT_EQ(renderer->camera.fov, 0.6f);
  EXPECT_EQ(renderer->camera.target[1], 50);
  EXPECT_TRUE(renderer->camera.dof);
  EXPECT_EQ(renderer->camera.focusDistance, 120);
  ASSERT_TRUE(renderer->sun);
  EXPECT_EQ(renderer->sun->month, 6);
  EXPECT_EQ(delegate.dateUpdated, 1);

}

TEST_F(RenderViewSync, AFailedHostQueryLeavesTheCameraAsItWas) {
  const engine::Camera before = renderer->camera;
  view.syncCamera();
  EXPECT_EQ(renderer->setCameraCount, 0);
  EXPECT_TRUE(renderer->camera == before);
  EXPECT_FALSE(renderer->sun);
  EXPECT_EQ(delegate.dateUpdated, 0);
}

// The same view on the real plain loop: its timers run and stop there too.
TEST(RenderViewOnPlainLoop, TheInputTimerTicksWhileAKeyIsHeldAndStopsAfter) {
  platform::PlainMainLoop loop;
  FakeSurface surface;
  auto renderer = std::make_shared<FakeRenderer>();
  HalvixRenderView view(loop, surface);
  view.setRenderer(renderer);
  view.isUserInteractionEnabled = true;
  view.keyDown(kW, false);
  for (int i = 0; i < 50 && renderer->setCameraCount < 2; ++i) loop.servePending(0.05);
  EXPECT_GE(renderer->setCameraCount, 2);
  EXPECT_LT(renderer->position().x(), 0);
  view.keyUp(kW, false);
  const int count = renderer->setCameraCount;
  loop.servePending(0.05);
  EXPECT_EQ(renderer->setCameraCount, count);
}
