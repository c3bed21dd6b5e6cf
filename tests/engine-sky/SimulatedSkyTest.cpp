// The simulated sky end to end: kit, offscreen faces, panorama and the lights, with faces small
// enough to draw quickly.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "SkyFixture.h"
#include "engine-scene/ReadBack.h"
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
  ASSERT_NE(engine_->atmosphere, nullptr);
  ASSERT_NE(engine_->openGLDevice, nullptr);
  EXPECT_EQ(engine_->backgroundSimulationParams.size(), 5u);
  EXPECT_TRUE(SilverLining::Atmosphere::enableHDR);
}

// The panorama's brightest pixel is the sun's disc: it must stand where the ephemeris puts the
// sun, turned by the north angle, and the sun light must shine from there.
TEST_F(SkyEngineTest, PanoramaSunAndSunLightAgreeWithTheEphemeris) {
  StartSky(256);
  for (const float northAngle : {0.0f, 1.570796f}) {
    // Greenwich, a winter noon: the sun low in the south.
    SetSun(northAngle, 51.4769f, 0.0f, 2024, 12, 21, 12, 0, 0.0f);
    ApplySky();
    ASSERT_TRUE(engine_->backgroundBuffer);
    EXPECT_EQ(engine_->backgroundImageWidth, 4096);
    EXPECT_EQ(engine_->backgroundImageHeight, 2048);
    Eigen::Vector3f kitSun;
    engine_->atmosphere->GetSunOrMoonPosition(&kitSun.x(), &kitSun.y(), &kitSun.z());
    const Eigen::Vector3f hostSun = KitToHost(kitSun);
    // A positive north angle turns the sky counterclockwise seen from above (+Z).
    const float c = std::cos(northAngle), s = std::sin(northAngle);
    const Eigen::Vector3f turnedSun(hostSun.x() * c - hostSun.y() * s, hostSun.x() * s + hostSun.y() * c, hostSun.z());
    const auto [row, column] = BrightestPanoramaPixel(engine_->backgroundBuffer.get());
    EXPECT_LT(Degrees(PanoramaDirection(row, column), turnedSun), 1.0f) << "north angle " << northAngle;
    // The light travels from the sun: its direction, back in the host frame, points away from it.
    const Vec3 d = Vec3Param(engine_->sunLight, "direction");
    EXPECT_LT(Degrees(-KitToHost({d[0], d[1], d[2]}), turnedSun), 0.01f) << "north angle " << northAngle;
    EXPECT_EQ(ObjectParam(engine_->environmentLight, "map"), engine_->backgroundTexture.get());
  }
}

TEST_F(SkyEngineTest, ADateChangeKeepsTheCloudsAndAPresetChangeRebuildsThem) {
  StartSky(16);
  engine_->SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 12, 0, 0.0f);
  ApplySky();
  auto layerIds = [&] {
    std::vector<uint64_t> ids;
    for (const auto& l : engine_->atmosphere->GetConditions()->GetCloudLayers()) ids.push_back(l->GetId());
    return ids;
  };
  const std::vector<uint64_t> cloudy = layerIds();
  ASSERT_EQ(cloudy.size(), 2u);
  const std::vector<float> noonFace(engine_->skyFaces[4].get(), engine_->skyFaces[4].get() + 16 * 16 * 4);

  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 19, 0, 0.0f);
  ApplySky();
  EXPECT_EQ(layerIds(), cloudy);
  EXPECT_FALSE(std::equal(noonFace.begin(), noonFace.end(), engine_->skyFaces[4].get())) << "faces redrawn";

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
  EXPECT_FALSE(noSky.backgroundBuffer);
  EXPECT_FALSE(noSky.skyFaces[0]);

  StartSky(16);
  ApplySky();
  ASSERT_TRUE(engine_->skyFaces[0]);
  engine_->SetBackgroundType(BackgroundType_Image);
  engine_->CreateSimulationBackgroundTexture();
  EXPECT_FALSE(engine_->backgroundBuffer);
  for (const auto& face : engine_->skyFaces) EXPECT_FALSE(face);
}

// The sky starts on the main thread and is drawn on the rendering thread; engines share the
// sky mutex and each has its own context.
TEST_F(SkyEngineTest, SkiesOfTwoEnginesDrawOnOtherThreads) {
  StartSky(16);
  RaytraceImpl second;
  second.skyFaceWidth = 16;
  second.skyFaceHeight = 16;
  second.InitBackground();
  SetSun(0.0f, 51.4769f, 0.0f, 2024, 6, 21, 12, 0, 0.0f);
  second.SetBackgroundSettings(engine_->sunSettings());
  std::thread first([&] { ApplySky(); });
  std::thread other([&] { second.CreateSimulationBackgroundTexture(); });
  first.join();
  other.join();
  for (RaytraceImpl* e : {engine_.get(), &second}) {
    for (const auto& face : e->skyFaces) {
      ASSERT_TRUE(face);
      EXPECT_FALSE(IsGreen(face.get() + (8 * 16 + 8) * 4)) << "the kit drew the face";
    }
  }
  // And once more back on this thread.
  ApplySky();
  EXPECT_FALSE(IsGreen(engine_->skyFaces[0].get()));
}

}  // namespace engine
