// The simulated sky end to end: kit, offscreen faces, panorama and the lights, with faces small
// enough to draw quickly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "SkyFixture.h"
#include "engine-scene/ReadBack.h"
#include "sky/Background.h"
#include "skykit/Atmosphere.h"

namespace engine {

namespace {

bool IsGreen(const float* pixel) { return pixel[0] == 0.0f && pixel[1] == 1.0f && pixel[2] == 0.0f; }

// Angle in degrees between two directions.
float Degrees(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
  return std::acos(std::clamp(a.normalized().dot(b.normalized()), -1.0f, 1.0f)) * 180.0f / static_cast<float>(M_PI);
}

}  // namespace

TEST_F(SkyEngineTest, StartingTheSkyFillsThePresetsAndReleasesTheContext) {
  StartSky(16);
  ASSERT_NE(engine_->background().atmosphere(), nullptr);
  ASSERT_NE(engine_->background().openGLDevice(), nullptr);
  EXPECT_EQ(engine_->backgroundSimulationParams().size(), 5u);
  EXPECT_TRUE(SilverLining::Atmosphere::enableHDR);
}

// An atmosphere handed over before the start is the one the sky draws with, not one left
// behind for another the start made.
TEST_F(SkyEngineTest, StartingTheSkyKeepsAnAtmosphereHandedOverBefore) {
  auto given = std::make_unique<SilverLining::Atmosphere>();
  const SilverLining::Atmosphere* kept = given.get();
  engine_->background().UseAtmosphere(std::move(given));
  StartSky(16);
  EXPECT_EQ(engine_->background().atmosphere(), kept);
}

// The panorama's brightest pixel is the sun's disc: it must stand where the ephemeris puts the
// sun, turned by the north angle, and the sun light must shine from there.
TEST_F(SkyEngineTest, PanoramaSunAndSunLightAgreeWithTheEphemeris) {
  StartSky(256);
  for (const float northAngle : {0.0f, 1.570796f}) {
    // Greenwich, a winter noon: the sun low in the south.
    SetSun(northAngle, 51.4769f, 0.0f, 2024, 12, 21, 12, 0, 0.0f);
    ApplySky();
    const Background& background = engine_->background();
    ASSERT_TRUE(background.backgroundBuffer());
    EXPECT_EQ(background.backgroundImageWidth(), 4096);
    EXPECT_EQ(background.backgroundImageHeight(), 2048);
    Eigen::Vector3f kitSun;
    background.atmosphere()->GetSunOrMoonPosition(&kitSun.x(), &kitSun.y(), &kitSun.z());
    const Eigen::Vector3f hostSun = KitToHost(kitSun);
    // A positive north angle turns the sky counterclockwise seen from above (+Z).
    const float c = std::cos(northAngle), s = std::sin(northAngle);
    const Eigen::Vector3f turnedSun(hostSun.x() * c - hostSun.y() * s, hostSun.x() * s + hostSun.y() * c, hostSun.z());
    const auto [row, column] = BrightestPanoramaPixel(background.backgroundBuffer().get());
    EXPECT_LT(Degrees(PanoramaDirection(row, column), turnedSun), 1.0f) << "north angle " << northAngle;
    // The light travels from the sun: its direction, back in the host frame, points away from it.
    const Vec3 d = Vec3Param(engine_->sunLight(), "direction");
    EXPECT_LT(Degrees(-KitToHost({d[0], d[1], d[2]}), turnedSun), 0.01f) << "north angle " << northAngle;
    EXPECT_EQ(ObjectParam(engine_->environmentLight(), "map"), engine_->backgroundTexture());
  }
}

TEST_F(SkyEngineTest, ADateChangeKeepsTheCloudsAndAPresetChangeRebuildsThem) {
  StartSky(16);
  engine_->SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 12, 0, 0.0f);
  ApplySky();
  auto layerIds = [&] {
    std::vector<uint64_t> ids;
    for (const auto& l : engine_->background().atmosphere()->GetConditions()->GetCloudLayers()) ids.push_back(l->GetId());
    return ids;
  };
  const std::vector<uint64_t> cloudy = layerIds();
  ASSERT_EQ(cloudy.size(), 2u);
  const std::vector<float> noonFace(engine_->background().skyFace(4), engine_->background().skyFace(4) + 16 * 16 * 4);

  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 19, 0, 0.0f);
  ApplySky();
  EXPECT_EQ(layerIds(), cloudy);
  EXPECT_FALSE(std::equal(noonFace.begin(), noonFace.end(), engine_->background().skyFace(4))) << "faces redrawn";

  engine_->SetBackgroundSimulationType(BackgroundSimulation_Fine1);
  ApplySky();
  const std::vector<uint64_t> fine = layerIds();
  ASSERT_EQ(fine.size(), 1u);
  EXPECT_NE(fine[0], cloudy[0]);
  EXPECT_NE(fine[0], cloudy[1]);
}

TEST_F(SkyEngineTest, AnImageBackgroundOrAMissingSkyDrawsNoFaces) {
  RaytraceImpl noSky;
  noSky.CreateSimulationBackgroundTexture();
  EXPECT_FALSE(noSky.background().backgroundBuffer());
  EXPECT_FALSE(noSky.background().skyFace(0));

  StartSky(16);
  ApplySky();
  ASSERT_TRUE(engine_->background().skyFace(0));
  engine_->SetBackgroundType(BackgroundType_Image);
  engine_->CreateSimulationBackgroundTexture();
  EXPECT_FALSE(engine_->background().backgroundBuffer());
  for (int face = 0; face < 6; ++face) EXPECT_FALSE(engine_->background().skyFace(face));
}

// The sky starts on the main thread and is drawn on the rendering thread; engines share the
// sky mutex and each has its own context.
TEST_F(SkyEngineTest, SkiesOfTwoEnginesDrawOnOtherThreads) {
  StartSky(16);
  RaytraceImpl second;
  second.SetSkyFaceSize(16, 16);
  second.InitBackground();
  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 12, 0, 0.0f);
  second.SetBackgroundSettings(engine_->sunSettings());
  std::thread first([&] { ApplySky(); });
  std::thread other([&] { second.CreateSimulationBackgroundTexture(); });
  first.join();
  other.join();
  for (RaytraceImpl* e : {engine_.get(), &second}) {
    for (int face = 0; face < 6; ++face) {
      const float* pixels = e->background().skyFace(face);
      ASSERT_TRUE(pixels);
      EXPECT_FALSE(IsGreen(pixels + (8 * 16 + 8) * 4)) << "the kit drew the face";
    }
  }
  // And once more back on this thread.
  ApplySky();
  EXPECT_FALSE(IsGreen(engine_->background().skyFace(0)));
}

}  // namespace engine
