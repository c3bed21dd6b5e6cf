// Draws faces of the sky into the offscreen view and reads them back. EGL's surfaceless
// platform needs no display server, so these run as plain tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "skykit/Atmosphere.h"
#include "skykit/OpenGLDevice.h"
#include "SkyMoments.h"

using namespace SilverLining;

namespace {

constexpr int kSize = 256;

struct Pixel {
  float r, g, b, a;
};
Pixel At(const float* face, int row, int column) {
  const float* p = face + (static_cast<size_t>(row) * kSize + column) * 4;
  return {p[0], p[1], p[2], p[3]};
}

class OffscreenViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Atmosphere::enableHDR = true;
    device_ = std::make_unique<OpenGLDevice>(kSize, kSize);
    device_->MakeContextCurrent();
  }
  void TearDown() override {
    device_->MakeContextCurrent();
    atmosphere_.reset();  // its OpenGL objects go while the context is current
    device_.reset();
  }
  std::unique_ptr<float[]> DrawFace(float pitch, float yaw) {
    device_->SetPitch(pitch);
    device_->SetYaw(yaw);
    device_->Draw();
    return device_->GetBytes();
  }
  Atmosphere& UseAtmosphere() {
    atmosphere_ = std::make_unique<Atmosphere>();
    device_->SetAtmosphere(atmosphere_.get());
    return *atmosphere_;
  }

  std::unique_ptr<OpenGLDevice> device_;
  std::unique_ptr<Atmosphere> atmosphere_;
};

// Index of the brightest pixel (by red + green + blue).
std::pair<int, int> Brightest(const float* face) {
  std::pair<int, int> best{0, 0};
  float bestValue = -1.0f;
  for (int row = 0; row < kSize; ++row) {
    for (int column = 0; column < kSize; ++column) {
      const Pixel p = At(face, row, column);
      if (p.r + p.g + p.b > bestValue) {
        bestValue = p.r + p.g + p.b;
        best = {row, column};
      }
    }
  }
  return best;
}

}  // namespace

TEST_F(OffscreenViewTest, WithoutAtmosphereEveryPixelIsOpaqueGreen) {
  const auto face = DrawFace(0.0f, 0.0f);
  for (int i = 0; i < kSize * kSize; ++i) {
    ASSERT_EQ(face[i * 4 + 0], 0.0f);
    ASSERT_EQ(face[i * 4 + 1], 1.0f);
    ASSERT_EQ(face[i * 4 + 2], 0.0f);
    ASSERT_EQ(face[i * 4 + 3], 1.0f);
  }
}

TEST_F(OffscreenViewTest, SkyIsDrawnAsOpaqueHighDynamicRangeBlue) {
  Atmosphere& atmosphere = UseAtmosphere();
  SetMoment(atmosphere, MakeTime(2024, 6, 21, 12, 0), MakePlace(51.4769, 0.0));
  // Looking up at a summer noon sky.
  const auto face = DrawFace(1.570796f, 0.0f);
  const Pixel corner = At(face.get(), 0, 0);
  EXPECT_EQ(corner.a, 1.0f);
  EXPECT_GT(corner.b, corner.r);
  EXPECT_GT(corner.b, 1.0f) << "radiance, not a clamped colour";
  EXPECT_NE(corner.g, 1.0f);
}

// The winter sun at Greenwich stands 15 degrees up, due south, at noon. Looking south (yaw pi
// turns the camera from north to south), the sun's disc is the brightest pixel: centred across,
// and above the middle by tan(15 deg) of half the height, counted from the top row down.
TEST_F(OffscreenViewTest, SunAppearsWhereTheEphemerisAndCameraPutIt) {
  Atmosphere& atmosphere = UseAtmosphere();
  SetMoment(atmosphere, MakeTime(2024, 12, 21, 12, 0), MakePlace(51.4769, 0.0));
  const double altitude = atmosphere.GetEphemeris().GetSunHorizonCoordinates().altitude;
  const auto south = DrawFace(0.0f, 3.141592f);
  const auto [row, column] = Brightest(south.get());
  const double expectedRow = (0.5 - std::tan(altitude * M_PI / 180.0) / 2.0) * kSize;
  EXPECT_NEAR(row, expectedRow, 1.5);
  EXPECT_NEAR(column, kSize / 2.0, 1.5);
  // Looking north the sun is behind: the face is far dimmer.
  const auto north = DrawFace(0.0f, 0.0f);
  const auto [nRow, nColumn] = Brightest(north.get());
  const Pixel sunPixel = At(south.get(), row, column);
  const Pixel northPixel = At(north.get(), nRow, nColumn);
  EXPECT_GT(sunPixel.r, 10.0f * northPixel.r);
  // Turning the camera by +90 degrees about the vertical looks west (the kit's -X).
  const auto west = DrawFace(0.0f, 1.570796f);
  // At noon the sun is south: the western face's left half (toward the south) is the brighter.
  double leftWest = 0, rightWest = 0;
  for (int r = 0; r < kSize / 2; ++r) {
    for (int c = 0; c < kSize; ++c) (c < kSize / 2 ? leftWest : rightWest) += At(west.get(), r, c).b;
  }
  EXPECT_GT(leftWest, rightWest);
}

TEST_F(OffscreenViewTest, CloudsCoverPartOfTheSky) {
  Atmosphere& atmosphere = UseAtmosphere();
  SetMoment(atmosphere, MakeTime(2024, 6, 21, 12, 0), MakePlace(51.4769, 0.0));
  const auto clear = DrawFace(1.570796f, 0.0f);
  CloudLayer* layer = CloudLayerFactory::Create(CUMULUS_CONGESTUS);
  layer->SetIsInfinite(true);
  layer->SetBaseAltitude(500);
  layer->SetThickness(1000);
  layer->SetBaseLength(20000);
  layer->SetBaseWidth(20000);
  layer->SetDensity(0.5);
  layer->SeedClouds(atmosphere);
  atmosphere.GetConditions()->AddCloudLayer(layer);
  const auto cloudy = DrawFace(1.570796f, 0.0f);
  // Clouds are white: where they cover the blue sky, blue falls relative to red.
  int whiter = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    const float clearRatio = clear[i * 4 + 2] / clear[i * 4 + 0];
    const float cloudyRatio = cloudy[i * 4 + 2] / cloudy[i * 4 + 0];
    if (cloudyRatio < 0.8f * clearRatio) ++whiter;
    ASSERT_TRUE(std::isfinite(cloudy[i * 4 + 0]));
  }
  EXPECT_GT(whiter, kSize * kSize / 10);
  EXPECT_LT(whiter, kSize * kSize * 95 / 100);
}

TEST_F(OffscreenViewTest, NightShowsMoonAndStarsOnADarkSky) {
  Atmosphere& atmosphere = UseAtmosphere();
  // Tokyo, 25 January 2024 at midnight local (15:00 UT): the full moon high in the south.
  SetMoment(atmosphere, MakeTime(2024, 1, 26, 0, 0, 9.0), MakePlace(35.68, 139.69));
  ASSERT_FALSE(atmosphere.IsSunUp());
  const auto up = DrawFace(1.570796f, 0.0f);
  // Dark sky, with a few points much brighter than the background: stars.
  std::vector<float> values;
  for (int i = 0; i < kSize * kSize; ++i) values.push_back(up[i * 4 + 2]);
  std::sort(values.begin(), values.end());
  const float median = values[values.size() / 2];
  EXPECT_LT(median, 0.05f);
  EXPECT_GT(values.back(), 10.0f * median);
}

// The panorama is drawn in bands of rows, bottom first; a request to stop is heard between
// bands and leaves the rows above undrawn.
TEST_F(OffscreenViewTest, APanoramaStopsBetweenBandsWhenAskedAndIsScaledWhenDrawn) {
  constexpr int kWidth = 64, kHeight = 512;
  std::vector<float> pixels(kWidth * kHeight * 4, -1.0f);
  int bands = 0;
  EXPECT_FALSE(device_->DrawPanorama(pixels.data(), kWidth, kHeight, 0.0f, 0.5f, [&] { return bands++ < 1; }));
  EXPECT_EQ(pixels[1], 0.5f) << "the bottom band: the clear colour, scaled";
  EXPECT_EQ(pixels[3], 1.0f);
  EXPECT_EQ(pixels[(kWidth * kHeight - 1) * 4 + 1], -1.0f) << "the top band was never drawn";

  UseAtmosphere();
  ASSERT_TRUE(device_->DrawPanorama(pixels.data(), kWidth, kHeight, 0.0f, 0.5f, [] { return true; }));
  // Row 0 looks straight down at the ground, the top row straight up into the blue.
  const float* zenith = pixels.data() + (kHeight - 1) * kWidth * 4;
  EXPECT_GT(zenith[2], zenith[0]);
  EXPECT_GT(zenith[2], pixels[2]);
  EXPECT_EQ(zenith[3], 1.0f);
}
