// Animations driven by a test clock against a fake engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "PresetTestSupport.h"
#include "engine/CameraHelpers.h"
#include "engine/DateHelpers.h"
#include "presets/PresetAnimation.h"

namespace {

using Eigen::Quaternionf;
using Eigen::Vector3f;

// Owns the running animation the way the presets window does: the finish callback puts the
// final camera and deletes the animation.
class AnimationHarness : public ::testing::Test {
 protected:
  void Play(const Preset& preset) {
    animation = preset.CreateAnimation(&engine, [this] { return now; }).release();
    ASSERT_NE(animation, nullptr);
    animation->SetFinishAnimationCallback(&AnimationHarness::Finished, this);
    animation->start();
  }
  void TickAt(double time) {
    now = time;
    ASSERT_NE(animation, nullptr) << "ticked after the end";
    animation->tick();
  }
  static void Finished(void* context) {
    auto* self = static_cast<AnimationHarness*>(context);
    ++self->finishCount;
    self->animation->doFinalRender();
    delete self->animation;
    self->animation = nullptr;
  }
  void TearDown() override { delete animation; }

  void ExpectLensKept() const {
    EXPECT_EQ(engine.queued.target[0], 7);
    EXPECT_EQ(engine.queued.target[2], 9);
    EXPECT_TRUE(engine.queued.dof);
    EXPECT_EQ(engine.queued.apertureRadius, 0.25f);
    EXPECT_EQ(engine.queued.focusDistance, 42);
  }

  FakeEngine engine;
  double now = 1000.0;
  PresetAnimation* animation = nullptr;
  int finishCount = 0;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f) {
  EXPECT_LE((expected - actual).norm(), tolerance)
      << "expected " << expected.transpose() << " got " << actual.transpose();
}

ViewPreset Target() {
  ViewPreset view = MakeView("target", Vector3f(6, 0, 0), 90.0f, 10.0f);
  view.fov = 1.1f;
  view.useTime = false;
  return view;
}

using MoveToView = AnimationHarness;

TEST_F(MoveToView, JumpFinishesInsideStartAndPlacesTheExactView) {
  ViewPreset view = Target();
  view.jump = true;
  Play(view);
  EXPECT_EQ(animation, nullptr);  // deleted from inside start()
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(engine.cameraCount, 1);  // only the final render
  EXPECT_EQ(engine.Position(), view.position);
  ExpectNear(engine::CalcDirection(view.orientation), engine.Direction());
  EXPECT_EQ(engine.queued.fov, 1.1f);
  ExpectLensKept();
}

TEST_F(MoveToView, EasesInGlidesAndEasesOut) {
  Play(Target());  // from the origin to x = 6
  const struct {
    double elapsed;
    float progress;
  } steps[] = {{0.0, 0.0f},     {0.25, 1.0f / 24},  {0.5, 1.0f / 6}, {1.0, 0.5f},
               {1.5, 5.0f / 6}, {1.75, 23.0f / 24}, {2.0, 1.0f}};
  for (const auto& step : steps) {
    TickAt(1000.0 + step.elapsed);
    EXPECT_NEAR(engine.Position().x(), 6.0f * step.progress, 1e-4f) << step.elapsed;
    EXPECT_EQ(engine.queued.fov, 1.1f);
    ExpectLensKept();
  }
  EXPECT_EQ(finishCount, 0);
  TickAt(1002.01);
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(engine.Position(), Vector3f(6, 0, 0));
}

TEST_F(MoveToView, TurnsAlongTheShorterArc) {
  ViewPreset view = Target();
  view.position = Vector3f::Zero();
  view.orientation = Quaternionf(-engine::CalcOrientation(0.6f, 0.0f).coeffs());  // same turn, other sign
  Play(view);
  TickAt(1001.0);  // halfway
  float yaw = 0, pitch = 0;
  engine::CalcYawPitch(engine.Direction(), yaw, pitch);
  EXPECT_NEAR(yaw, 0.3f, 1e-4f);
}

TEST_F(MoveToView, DatedViewSetsTheSunWhenMadeAndUndatedNever) {
  ViewPreset view = Target();
  animation = view.CreateAnimation(&engine, [this] { return now; }).release();
  EXPECT_FALSE(engine.julianDay.has_value());
  delete animation;
  animation = nullptr;

  view.useTime = true;
  view.julianDay = 2460100.75;
  animation = view.CreateAnimation(&engine, [this] { return now; }).release();
  EXPECT_EQ(engine.julianDay, 2460100.75);  // before start()
}

TEST_F(MoveToView, CancelFinishesOnTheNextTickWithoutMovingOnAndEndsAtTheTarget) {
  Play(Target());
  TickAt(1000.5);
  const Vector3f before = engine.Position();
  const int camerasBefore = engine.cameraCount;
  animation->cancel();
  EXPECT_EQ(finishCount, 0);  // not at once
  EXPECT_EQ(engine.Position(), before);

  // The harness's callback places the final view; count what the tick itself did.
  PresetAnimation* running = animation;
  running->SetFinishAnimationCallback([](void* context) { ++*static_cast<int*>(context); },
                                      &finishCount);
  now = 1001.0;
  running->tick();
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(engine.cameraCount, camerasBefore);  // the cancelled tick moved nothing
  running->tick();
  EXPECT_EQ(finishCount, 1);  // the end is reported once
  running->doFinalRender();
  EXPECT_EQ(engine.Position(), Target().position);
}

TEST_F(MoveToView, ClockSetBackHoldsTheStart) {
  Play(Target());
  TickAt(999.0);
  EXPECT_EQ(engine.Position(), Vector3f::Zero());
  EXPECT_EQ(finishCount, 0);
}

TEST_F(MoveToView, WithoutACallbackTheEndIsQuiet) {
  const ViewPreset view = Target();
  std::unique_ptr<PresetAnimation> quiet = view.CreateAnimation(&engine, [this] { return now; });
  quiet->start();
  now = 1005.0;
  quiet->tick();
  const int cameras = engine.cameraCount;
  quiet->tick();
  EXPECT_EQ(engine.cameraCount, cameras);
}

TEST_F(MoveToView, ViewWithoutCameraPlaysNothing) {
  ViewPreset view = Target();
  view.noCamera = true;
  EXPECT_EQ(view.CreateAnimation(&engine, [this] { return now; }), nullptr);
  EXPECT_EQ(Preset().CreateAnimation(&engine, [this] { return now; }), nullptr);
}

using PlayPath = AnimationHarness;

CameraAnimationPreset TwoKeyPath() {
  CameraAnimationPreset path("path", true, 0, 0, 0, 0.0f, -1);
  CameraKeyFrame a = MakeKey(0.0, Vector3f(0, 0, 0), 0.4f);
  CameraKeyFrame b = MakeKey(10.0, Vector3f(40, -8, 4), 1.2f);
  a.orientation = engine::CalcOrientation(0.0f, 0.0f);
  b.orientation = Eigen::AngleAxisf(0.3f, engine::CalcDirection(engine::CalcOrientation(1.2f, 0.4f))) *
                  engine::CalcOrientation(1.2f, 0.4f);  // a rolled key
  a.julianDay = 2460000.25;
  b.julianDay = 2460004.75;
  path.keyFrames = {a, b};
  return path;
}

TEST_F(PlayPath, InterpolatesPositionLensAndDateAndNeverRolls) {
  const CameraAnimationPreset path = TwoKeyPath();
  Play(path);
  EXPECT_EQ(engine.Position(), Vector3f::Zero());
  EXPECT_EQ(engine.julianDay, 2460000.25);

  TickAt(1002.5);
  ExpectNear(Vector3f(10, -2, 1), engine.Position());
  EXPECT_NEAR(engine.queued.fov, 0.6f, 1e-6f);
  const Quaternionf expected =
      engine::RemoveRoll(path.keyFrames[0].orientation.slerp(0.25f, path.keyFrames[1].orientation));
  ExpectNear(engine::CalcDirection(expected), engine.Direction());
  ExpectNear(engine::CalcUp(expected), engine.Up());
  ExpectNear(engine::CalcUp(engine::RemoveRoll(engine::CalcOrientation(engine.Direction()))), engine.Up(), 1e-4f);
  EXPECT_DOUBLE_EQ(*engine.julianDay, engine::InterpolateJulianDay(2460000.25, 2460004.75, 0.25));
  ExpectLensKept();
}

TEST_F(PlayPath, ReachingTheLastKeyFinishesOnItsExactCamera) {
  Play(TwoKeyPath());
  TickAt(1010.0);  // exactly the last key's time
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(animation, nullptr);
  EXPECT_EQ(engine.Position(), Vector3f(40, -8, 4));
  EXPECT_EQ(engine.queued.fov, 1.2f);
  EXPECT_EQ(engine.julianDay, 2460004.75);
}

TEST_F(PlayPath, CancelledPathJumpsToItsLastKey) {
  Play(TwoKeyPath());
  TickAt(1001.0);
  animation->cancel();
  TickAt(1001.5);
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(engine.Position(), Vector3f(40, -8, 4));
}

TEST_F(PlayPath, UndatedPathNeverTouchesTheSun) {
  CameraAnimationPreset path = TwoKeyPath();
  path.useTime = false;
  Play(path);
  TickAt(1005.0);
  TickAt(1011.0);
  EXPECT_EQ(finishCount, 1);
  EXPECT_FALSE(engine.julianDay.has_value());
}

TEST_F(PlayPath, SingleKeyShowsItThenFinishesOnTheFirstTick) {
  CameraAnimationPreset path = TwoKeyPath();
  path.keyFrames.resize(1);
  Play(path);
  EXPECT_EQ(engine.cameraCount, 1);
  TickAt(1000.0);
  EXPECT_EQ(finishCount, 1);
  EXPECT_EQ(engine.cameraCount, 2);  // the final render shows it again
}

TEST_F(PlayPath, ClockBeforeTheFirstKeyOrSetBackStaysOnThePath) {
  CameraAnimationPreset path = TwoKeyPath();
  for (CameraKeyFrame& key : path.keyFrames) key.time += 4.0;  // first key later than the start
  Play(path);
  TickAt(1001.0);
  EXPECT_EQ(engine.Position(), Vector3f::Zero());
  TickAt(1009.0);  // halfway
  ExpectNear(Vector3f(20, -4, 2), engine.Position());
  TickAt(990.0);  // the wall clock jumps back: hold the segment's start
  EXPECT_EQ(engine.Position(), Vector3f::Zero());
  EXPECT_TRUE(std::isfinite(engine.queued.fov));
  EXPECT_EQ(finishCount, 0);
}

TEST_F(PlayPath, KeysOfEqualTimeNeverFormASegment) {
  CameraAnimationPreset path = TwoKeyPath();
  CameraKeyFrame jump = path.keyFrames[1];
  jump.time = 5.0;
  CameraKeyFrame landed = jump;
  landed.position = Vector3f(100, 0, 0);
  path.keyFrames = {path.keyFrames[0], jump, landed, path.keyFrames[1]};
  Play(path);
  TickAt(1005.0);
  EXPECT_TRUE(engine.Position().allFinite());
  EXPECT_EQ(engine.Position(), Vector3f(100, 0, 0));
}

TEST_F(PlayPath, EditingThePresetWhilePlayingChangesNothing) {
  auto path = std::make_unique<CameraAnimationPreset>(TwoKeyPath());
  Play(*path);
  path.reset();  // the presets window deleted it
  TickAt(1002.5);
  ExpectNear(Vector3f(10, -2, 1), engine.Position());
}

}  // namespace
