// What the default settings make of daylight (physical factor 10, exposure 1, gamma 1.8): a
// white floor in the clear noon sun shows near display white without clipping under a clear
// blue zenith; an overcast noon shows grey clouds, and a dusk stays dark.
#include <gtest/gtest.h>

#include <cstdio>

#include "SkyRender.h"

namespace engine {

namespace {

// A white floor 20 m square at the origin (inches, Z up).
void AddWhiteFloor(RaytraceImpl& engine) {
  const float white[3] = {1.0f, 1.0f, 1.0f};
  engine.AppendMaterial(-1, "white", white, white, white, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false, "", 31);
  AddQuad(engine, 1, {{-400, -400, 0}, {400, -400, 0}, {400, 400, 0}, {-400, 400, 0}}, {0, 0, 1});
}

// Looking straight down at the floor from 2 m: the camera casts no shadow, so the view is the
// sunlit floor alone.
void LookDown(RaytraceImpl& engine) {
  AddWhiteFloor(engine);
  const float position[3] = {0, 0, 80}, direction[3] = {0, 0, -1}, up[3] = {0, 1, 0}, target[3] = {0, 0, 0};
  engine.SetCamera(position, direction, up, 0.6f, target, false, 0, 1);
}

// Looking straight up from 1 m above the floor: the middle of the view is the zenith.
void LookUp(RaytraceImpl& engine) {
  AddWhiteFloor(engine);
  const float position[3] = {0, 0, 40}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0}, target[3] = {0, 0, 1000};
  engine.SetCamera(position, direction, up, 0.3f, target, false, 0, 1);
}

// Looking east-north-east, away from the noon sun, some 20 degrees above the horizon: the
// part of the sky where a cloud field shows most.
void LookAtLowSky(RaytraceImpl& engine) {
  AddWhiteFloor(engine);
  const float position[3] = {0, 0, 40}, direction[3] = {1, 0.3f, 0.4f}, up[3] = {0, 0, 1};
  const float target[3] = {1000, 300, 400};
  engine.SetCamera(position, direction, up, 0.8f, target, false, 0, 1);
}

struct Daylight {
  Eigen::Vector3d floor;   // mean red, green, blue, 0 to 255
  Eigen::Vector3d zenith;
  Eigen::Vector3d lowSky;
};

Daylight Render(const SkyMoment& moment) {
  const RenderedImage floor = RenderUnderSky(LookDown, moment, 32, 24, 16);
  const RenderedImage zenith = RenderUnderSky(LookUp, moment, 32, 24, 16);
  const RenderedImage lowSky = RenderUnderSky(LookAtLowSky, moment, 32, 24, 16);
  EXPECT_FALSE(floor.pixels.empty() || zenith.pixels.empty() || lowSky.pixels.empty()) << "rendering finished";
  return {floor.CentreRgb(0.5), zenith.CentreRgb(0.5), lowSky.CentreRgb(0.5)};
}

void Print(const char* name, const Daylight& d) {
  std::printf("%s: floor %.0f %.0f %.0f, zenith %.0f %.0f %.0f, low sky %.0f %.0f %.0f\n", name, d.floor.x(),
              d.floor.y(), d.floor.z(), d.zenith.x(), d.zenith.y(), d.zenith.z(), d.lowSky.x(), d.lowSky.y(),
              d.lowSky.z());
}

class DaylightTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    noon_ = Render({BackgroundSimulation_ClearSky, 6, 21, 12, 0});
    Print("clear noon", noon_);
  }
  static Daylight noon_;
};

Daylight DaylightTest::noon_;

TEST_F(DaylightTest, ClearNoonShowsAWhiteFloorNearDisplayWhiteWithoutClipping) {
  // About 90% of display white on every channel, the sun's light nearly neutral.
  EXPECT_GE(noon_.floor.minCoeff(), 205.0);
  EXPECT_LE(noon_.floor.maxCoeff(), 245.0);
  EXPECT_LT(noon_.floor.maxCoeff() - noon_.floor.minCoeff(), 25.0);
}

TEST_F(DaylightTest, ClearNoonZenithIsADaylightBlue) {
  const Eigen::Vector3d& z = noon_.zenith;
  // Clearly blue, bright, and darker than the sunlit white floor, as a clear sky is.
  EXPECT_GE(z.z(), 170.0);
  EXPECT_GE(z.z() - z.x(), 60.0);
  EXPECT_GT(z.z(), z.y());
  EXPECT_GT(z.y(), z.x());
  EXPECT_LT(z.z(), noon_.floor.z());
}

TEST_F(DaylightTest, OvercastNoonShowsGreyCloudsAndNothingClips) {
  const Daylight overcast = Render({BackgroundSimulation_Cloudy2, 6, 21, 12, 0});
  Print("overcast noon", overcast);
  // Where the clear sky is blue, the cloud field is a near-neutral grey-white, not blown out.
  const auto blueness = [](const Eigen::Vector3d& c) { return c.z() - c.x(); };
  EXPECT_GE(blueness(noon_.lowSky), 50.0);
  EXPECT_LT(blueness(overcast.lowSky), 0.3 * blueness(noon_.lowSky));
  EXPECT_GE(overcast.lowSky.minCoeff(), 120.0);
  EXPECT_LE(overcast.lowSky.maxCoeff(), 245.0);
  EXPECT_LE(overcast.floor.maxCoeff(), 245.0);
}

TEST_F(DaylightTest, DuskIsDarkAndNotBlack) {
  // Greenwich at midsummer, some twenty minutes after sunset.
  const Daylight dusk = Render({BackgroundSimulation_ClearSky, 6, 21, 20, 40});
  Print("dusk", dusk);
  EXPECT_LT(dusk.floor.mean(), 0.5 * noon_.floor.mean());
  EXPECT_LT(dusk.zenith.mean(), 0.7 * noon_.zenith.mean());
  EXPECT_GT(dusk.zenith.z(), 0.0);
}

}  // namespace

}  // namespace engine
