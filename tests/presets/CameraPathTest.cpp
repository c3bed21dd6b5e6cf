// Key frames built from views: key-frame animations along a curve, and tours.
#include <gtest/gtest.h>

#include <cmath>

#include "PresetTestSupport.h"
#include "engine/CameraHelpers.h"
#include "presets/SimpleSpline.h"

namespace {

using Eigen::Vector3f;

constexpr float kDegree = 3.14159265f / 180.0f;

std::vector<double> Times(const CameraAnimationPreset& preset) {
  std::vector<double> times;
  for (const CameraKeyFrame& key : preset.keyFrames) times.push_back(key.time);
  return times;
}

void ExpectTimes(const std::vector<double>& expected, const CameraAnimationPreset& preset,
                 double tolerance = 1e-5) {
  const std::vector<double> actual = Times(preset);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

float YawOf(const Eigen::Quaternionf& q) {
  float yaw = 0, pitch = 0;
  engine::CalcYawPitch(q, yaw, pitch);
  return yaw;
}

CameraKeyAnimationPreset Animate(const std::vector<ViewPreset>& views, float speed = 200.0f,
                                 float firstStay = 1.0f, float lastStay = 1.0f) {
  return CameraKeyAnimationPreset(views, speed, "anim", true, 2455000.5, 10.0, 20.0, 3.5f, -1,
                                  firstStay, lastStay);
}

TEST(KeyFrameAnimation, TwoViewsMoveForTheSlowerOfDistanceAndTurning) {
  const struct {
    const char* what;
    Vector3f secondPosition;
    float firstYaw, secondYaw;
    std::vector<double> times;
  } cases[] = {
      {"distance dominates: 600 units at 200/s", {600, 0, 0}, 0, 45, {0, 1, 4, 5}},
      {"turning the short way across 180 degrees",
       {0, 0, 0},
       170,
       -170,
       {0, 1, 1 + 20.0 / 45.0, 2 + 20.0 / 45.0}},
      {"nothing to do: arrival at the first stay", {0, 0, 0}, 30, 30, {0, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewPreset from = MakeView("from", Vector3f::Zero(), c.firstYaw);
    ViewPreset to = MakeView("to", c.secondPosition, c.secondYaw);
    to.fov = 1.2f;
    to.julianDay = 1.0;
    const CameraKeyAnimationPreset preset = Animate({from, to});
    ExpectTimes(c.times, preset, 2e-5);
    // Only the pose travels; lens, date and tag stay those of the first view.
    EXPECT_EQ(preset.keyFrames[2].position, to.position);
    EXPECT_EQ(preset.keyFrames[2].orientation.coeffs(), to.orientation.coeffs());
    EXPECT_EQ(preset.keyFrames[3].fov, from.fov);
    EXPECT_EQ(preset.keyFrames[3].julianDay, from.julianDay);
  }
}

TEST(KeyFrameAnimation, ThreeViewsSampleTenKeysPerStretchAndLandOnEachView) {
  std::vector<ViewPreset> views = {MakeView("a", Vector3f(0, 0, 60), 0),
                                   MakeView("b", Vector3f(400, 0, 60), 60),
                                   MakeView("c", Vector3f(400, 400, 120), 120)};
  views[1].fov = 1.4f;
  views[2].tag = 9;
  const CameraKeyAnimationPreset preset = Animate(views, 200.0f, 1.5f, 2.5f);
  ASSERT_EQ(preset.keyFrames.size(), 2u + 10u * 2u + 1u);
  EXPECT_EQ(preset.keyFrames[11].position, views[1].position);
  EXPECT_EQ(preset.keyFrames[21].position, views[2].position);
  EXPECT_EQ(preset.keyFrames[1].time, 1.5);
  EXPECT_DOUBLE_EQ(preset.keyFrames[22].time, preset.keyFrames[21].time + 2.5);
  EXPECT_EQ(preset.keyFrames[22].position, views[2].position);
  for (size_t i = 1; i < preset.keyFrames.size(); ++i) {
    const CameraKeyFrame& key = preset.keyFrames[i];
    EXPECT_GE(key.time, preset.keyFrames[i - 1].time);
    // The curve's keys carry the builder's date and the first view's lens and tag.
    EXPECT_EQ(key.fov, views[0].fov);
    EXPECT_EQ(key.tag, views[0].tag);
    EXPECT_EQ(key.julianDay, 2455000.5);
    EXPECT_EQ(key.sunAzimuth, 3.5f);
    // Never faster than the speed between samples, never rolling.
    const double dt = key.time - preset.keyFrames[i - 1].time;
    EXPECT_LE((key.position - preset.keyFrames[i - 1].position).norm(), 200.0 * dt + 1e-3);
    EXPECT_LE((engine::CalcUp(key.orientation) - engine::CalcUp(engine::RemoveRoll(key.orientation))).norm(), 1e-4f);
  }
  EXPECT_EQ(views.size(), preset.views.size());
  EXPECT_EQ(preset.views[1].guid, views[1].guid);
}

TEST(KeyFrameAnimation, YawKeepsTurningTheSameWayAcross180Degrees) {
  const CameraKeyAnimationPreset preset =
      Animate({MakeView("a", Vector3f(0, 0, 0), 150), MakeView("b", Vector3f(300, 0, 0), -150),
               MakeView("c", Vector3f(300, 300, 0), -90)});
  double turned = 0;
  for (size_t i = 1; i + 1 < preset.keyFrames.size(); ++i) {
    float step =
        YawOf(preset.keyFrames[i + 1].orientation) - YawOf(preset.keyFrames[i].orientation);
    if (step > engine::kEnginePi) step -= 2 * engine::kEnginePi;
    if (step < -engine::kEnginePi) step += 2 * engine::kEnginePi;
    EXPECT_GE(step, -1e-4f) << "key " << i;
    turned += step;
  }
  EXPECT_NEAR(turned, 120.0 * kDegree, 1e-3);
}

TEST(KeyFrameAnimation, ShortStretchIsStraightWhateverItsNeighbours) {
  // At speed 200 a stretch under 1 unit is made straight.
  const std::vector<ViewPreset> views = {
      MakeView("a", Vector3f(0, -300, 0), 0), MakeView("b", Vector3f(0, 0, 0), 0),
      MakeView("c", Vector3f(0.9f, 0, 0), 0), MakeView("d", Vector3f(0.9f, 300, 0), 0)};
  const CameraKeyAnimationPreset preset = Animate(views);
  for (size_t k = 12; k <= 21; ++k) {  // the samples of the middle stretch
    const Vector3f p = preset.keyFrames[k].position;
    EXPECT_NEAR(p.y(), 0.0f, 1e-6f) << k;
    EXPECT_GE(p.x(), 0.0f);
    EXPECT_LE(p.x(), 0.9f);
  }
}

TEST(KeyFrameAnimation, ShortStretchBeforeALongOneCurvesTowardANearSubstitutePoint) {
  // Stretch lengths 2 then 20: the first is under a fifth of its successor, so its far control
  // point is 6 units along the second stretch rather than the second stretch's end.
  const std::vector<ViewPreset> views = {MakeView("a", Vector3f(0, 0, 0), 0),
                                         MakeView("b", Vector3f(2, 0, 0), 0),
                                         MakeView("c", Vector3f(2, 20, 0), 0)};
  const CameraKeyAnimationPreset preset = Animate(views);
  SimpleSpline expected;
  expected.addPoint(Vector3f(0, 0, 0));
  expected.addPoint(Vector3f(2, 0, 0));
  expected.addPoint(Vector3f(2, 6, 0));
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(preset.keyFrames[1 + static_cast<size_t>(k)].position,
              expected.interpolate(0u, static_cast<float>(k * static_cast<double>(0.1f))))
        << k;
  }
}

TEST(KeyFrameAnimation, OneViewStaysForBothStays) {
  const CameraKeyAnimationPreset preset =
      Animate({MakeView("a", Vector3f(1, 2, 3), 10)}, 200, 2, 3);
  ExpectTimes({0, 2, 5}, preset);
  EXPECT_EQ(preset.keyFrames[2].position, Vector3f(1, 2, 3));
}

TEST(KeyFrameAnimation, NoViewsGiveNothingToPlay) {
  FakeEngine engine;
  const CameraKeyAnimationPreset preset = Animate({});
  EXPECT_TRUE(preset.keyFrames.empty());
  EXPECT_EQ(preset.CreateAnimation(&engine, [] { return 0.0; }), nullptr);
}

TEST(KeyFrameAnimation, NonPositiveSpeedOrStaysNeverMakeBadTimes) {
  const std::vector<ViewPreset> two = {MakeView("a", Vector3f(0, 0, 0), 0),
                                       MakeView("b", Vector3f(600, 0, 0), 90)};
  std::vector<ViewPreset> three = two;
  three.push_back(MakeView("c", Vector3f(600, 600, 0), 180));
  for (const float speed : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    for (const std::vector<ViewPreset>* views :
         {&two, static_cast<const std::vector<ViewPreset>*>(&three)}) {
      const CameraKeyAnimationPreset preset = Animate(*views, speed, -1.0f, std::nanf(""));
      double previous = 0;
      for (const double t : Times(preset)) {
        EXPECT_TRUE(std::isfinite(t)) << speed;
        EXPECT_GE(t, previous) << speed;
        previous = t;
      }
      // Turning still takes its time: 90 degrees at 45 per second per stretch.
      EXPECT_GE(preset.keyFrames.back().time, 2.0 - 1e-4);
    }
  }
}

TEST(TourAnimation, StaysAtEachViewAndMovesBetweenThem) {
  const std::vector<ViewPreset> views = {MakeView("a", Vector3f(0, 0, 0), 0),
                                         MakeView("b", Vector3f(5, 0, 0), 30),
                                         MakeView("c", Vector3f(5, 5, 0), 60)};
  const TourAnimationPreset tour(views, "tour", false, 1.0, 2.0, 3.0, 0.0f, -1, 1.0f, 1.0f, 2.0f,
                                 2.0f);
  EXPECT_EQ(tour.type, PresetType_TourAnimation);
  ExpectTimes({0, 1, 3, 5, 7, 8}, tour);
  for (size_t k = 0; k < tour.keyFrames.size(); ++k) {
    const ViewPreset& view = views[k / 2];
    EXPECT_EQ(tour.keyFrames[k].position, view.position);
    EXPECT_EQ(tour.keyFrames[k].julianDay, view.julianDay);  // each view's own date
  }

  const TourAnimationPreset single({views[0]}, "one", false, 1.0, 2.0, 3.0, 0.0f, -1, 4.0f, 1.0f,
                                   2.0f, 2.0f);
  ExpectTimes({0, 4}, single);
}

}  // namespace
