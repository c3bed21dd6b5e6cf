// The wheel's zoom step and the date a date drag reports.
#include <gtest/gtest.h>

#include "app/view/DateTimeReport.h"
#include "app/view/ZoomStep.h"
#include "engine/DateHelpers.h"

using namespace view;

namespace {

engine::Camera LevelCamera() {
  engine::Camera camera;
  camera.direction[0] = -1;
  camera.up[2] = 1;
  camera.fov = 0.8f;
  camera.target[1] = 7;
  return camera;
}

Eigen::Vector3f Position(const engine::Camera& c) { return {c.position[0], c.position[1], c.position[2]}; }

const ViewSize kView{800, 600};
const ViewPoint kCentre{400, 300};

}  // namespace

TEST(PickPosition, CountsFromTheLeftAndFromTheBottom) {
  EXPECT_EQ(PickPosition({0, 0}, kView), Eigen::Vector2f(0, 1));
  EXPECT_EQ(PickPosition({800, 600}, kView), Eigen::Vector2f(1, 0));
  EXPECT_EQ(PickPosition(kCentre, kView), Eigen::Vector2f(0.5f, 0.5f));
}

struct ZoomCase {
  const char* name;
  std::optional<Eigen::Vector3f> hit;
  SceneBox box;
  double deltaY;
  Eigen::Vector3f expected;
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, MovesTowardsThePointByAStepThatGrowsWithDistanceOrSceneSize) {
  const ZoomCase& c = GetParam();
  const engine::Camera moved = ComputeZoomStep(LevelCamera(), kCentre, kView, c.hit, c.box, c.deltaY);
  EXPECT_LT((Position(moved) - c.expected).norm(), 1e-4f) << Position(moved).transpose();
  // Only the position changes.
  EXPECT_EQ(moved.direction[0], -1);
  EXPECT_EQ(moved.target[1], 7);
}

const SceneBox kSmallScene{Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(60, 80, 0)};    // diagonal 100
const SceneBox kLargeScene{Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(600, 800, 0)};  // diagonal 1000

INSTANTIATE_TEST_SUITE_P(
    Table, Zoom,
    ::testing::Values(
        // 5 % of the distance to the hit, a tenth of it per wheel unit.
        ZoomCase{"farHit", Eigen::Vector3f(0, 1000, 0), kSmallScene, 1, {0, 5, 0}},
        ZoomCase{"farHitAway", Eigen::Vector3f(0, 1000, 0), kSmallScene, -2, {0, -10, 0}},
        // Never less than one inch per step.
        ZoomCase{"nearHit", Eigen::Vector3f(0, 0, 10), kSmallScene, 1, {0, 0, 0.1f}},
        // Over empty sky along the pointer's ray, by 1 % of the scene's diagonal, at least 1.
        ZoomCase{"skySmallScene", std::nullopt, kSmallScene, 1, {-0.1f, 0, 0}},
        ZoomCase{"skyLargeScene", std::nullopt, kLargeScene, 3, {-3, 0, 0}}),
    [](const auto& test) { return test.param.name; });

TEST(Zoom, OverSkyFollowsThePointersRayNotTheViewDirection) {
  // The pointer in the upper left quarter: the ray leans up and to the left (-Y facing -X).
  const engine::Camera moved = ComputeZoomStep(LevelCamera(), {100, 100}, kView, std::nullopt, kSmallScene, 10);
  const Eigen::Vector3f step = Position(moved);
  EXPECT_NEAR(step.norm(), 1.0f, 1e-4f);
  EXPECT_LT(step.x(), 0);
  EXPECT_LT(step.y(), 0);
  EXPECT_GT(step.z(), 0);
}

struct DateCase {
  const char* name;
  HXSIDateTime start;
  double hours;
  HXSIDateTime expected;
};

class ReportedDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ReportedDate, CarriesAcrossMidnightMonthsAndYears) {
  const DateCase& c = GetParam();
  const float tokyo = 139.69f;
  const double start = engine::ToJulianDay(c.start.year, c.start.month, c.start.day, c.start.hour, c.start.min,
                                   c.start.sec, tokyo);
  const HXSIDateTime reported = DateTimeOfJulianDay(start + c.hours / 24.0, tokyo);
  const HXSIDateTime& e = c.expected;
  EXPECT_EQ(std::tie(reported.year, reported.month, reported.day, reported.hour, reported.min, reported.sec),
            std::tie(e.year, e.month, e.day, e.hour, e.min, e.sec));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportedDate,
    ::testing::Values(DateCase{"midnight", {2024, 5, 10, 22, 30, 0}, 3, {2024, 5, 11, 1, 30, 0}},
                      DateCase{"monthEnd", {2024, 1, 31, 23, 0, 0}, 3, {2024, 2, 1, 2, 0, 0}},
                      DateCase{"leapDay", {2024, 2, 28, 23, 0, 0}, 2, {2024, 2, 29, 1, 0, 0}},
                      DateCase{"noLeapDay", {2023, 2, 28, 23, 0, 0}, 2, {2023, 3, 1, 1, 0, 0}},
                      DateCase{"yearEnd", {2024, 12, 31, 23, 59, 30}, 1.0 / 60, {2025, 1, 1, 0, 0, 30}},
                      DateCase{"backIntoLastMonth", {2024, 3, 1, 0, 30, 0}, -1, {2024, 2, 29, 23, 30, 0}},
                      DateCase{"backThreeDays", {2024, 1, 2, 12, 0, 0}, -72, {2023, 12, 30, 12, 0, 0}}),
    [](const auto& test) { return test.param.name; });
