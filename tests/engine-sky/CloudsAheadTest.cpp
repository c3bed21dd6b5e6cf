// A running window's sky thread prepares every preset's clouds once its first full sky is out
// (the kit keeps the seeded maps, the window's view keeps their textures), so that a preset
// change draws at once. What it then draws must be the sky of clouds set up afresh; and the
// quick look, whose clouds are drawn at half its size, must be that sky at its own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

#include "engine/DateHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyThread.h"
#include "sky/SkyUpdater.h"
#include "skykit/Atmosphere.h"

namespace engine {

namespace {

SunSettings Greenwich(int hour) { return {0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, hour, 0, 0, 0.0f), 0.0f}; }

// Returns once the sky thread has run every job posted so far.
void WaitForIdleSkyThread() {
  std::promise<void> done;
  SkyThread::Instance().Post([&done] { done.set_value(); });
  done.get_future().wait();
}

// The quick look and the full panorama of one request.
struct Sky {
  SkyPanorama quick, full;
};

SkyPanorama Next(SkyUpdater& updater) {
  EXPECT_TRUE(updater.WaitForPanorama([] { return false; }));
  std::optional<SkyPanorama> sky = updater.Take();
  EXPECT_TRUE(sky);
  return sky ? std::move(*sky) : SkyPanorama{};
}

Sky Draw(RaytraceImpl& engine, int preset, const SunSettings& sun) {
  SkyUpdater& updater = *engine.background().skyUpdater();
  updater.Request(preset, sun, true);
  Sky sky;
  sky.quick = Next(updater);
  sky.full = Next(updater);
  return sky;
}

// The largest difference between two panoramas of one size, relative to the brighter pixel.
double LargestDifference(const SkyPanorama& a, const SkyPanorama& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return 1.0;
  double largest = 0;
  for (size_t i = 0; i < static_cast<size_t>(a.width) * a.height * 4; ++i) {
    const double scale = std::max({std::fabs(a.pixels[i]), std::fabs(b.pixels[i]), 1e-6f});
    largest = std::max(largest, std::fabs(a.pixels[i] - b.pixels[i]) / scale);
  }
  return largest;
}

// Seeds enough other cloud fields that the kit keeps none of the presets' maps any more.
void PushTheKeptMapsOut() {
  const SilverLining::Atmosphere atmosphere;
  for (int i = 1; i <= 8; ++i) {
    std::unique_ptr<SilverLining::CloudLayer> layer(SilverLining::CloudLayerFactory::Create(SilverLining::CUMULUS_MEDIOCRIS));
    layer->SetDensity(0.01 * i);
    layer->SeedClouds(atmosphere);
  }
}

}  // namespace

// Tolerance: 1e-5 of each value, float rounding; the two skies are drawn by the same programs
// from the same maps, so anything more is a map or a texture of another field.
TEST(CloudsAheadTest, APresetChosenAfterItsCloudsWerePreparedDrawsTheSkyOfCloudsSetUpAfresh) {
  const SunSettings sun = Greenwich(16);
  RaytraceImpl running;
  running.InitBackground();
  Draw(running, BackgroundSimulation_ClearSky, sun);
  WaitForIdleSkyThread();
  const Sky prepared = Draw(running, BackgroundSimulation_Cloudy2, sun);
  const SkyLight preparedLight = prepared.full.light;

  PushTheKeptMapsOut();
  RaytraceImpl fresh;
  fresh.InitBackground();
  const Sky afresh = Draw(fresh, BackgroundSimulation_Cloudy2, sun);

  EXPECT_LT(LargestDifference(prepared.quick, afresh.quick), 1e-5) << "quick look";
  EXPECT_LT(LargestDifference(prepared.full, afresh.full), 1e-5) << "full sky";
  EXPECT_NEAR(preparedLight.intensity, afresh.full.light.intensity, 1e-6f) << "the sun dimmed by the same clouds";
}

namespace {

// The full panorama averaged over blocks of the quick look's pixels, against the quick look:
// the share of pixels more than 10% off in brightness, and over the upper half (the sky above
// the horizon, where the clouds are) the relative difference of the means and the mean
// absolute difference relative to the mean.
struct QuickDifference {
  double pixelsOff = 0;
  double upperMean = 0;
  double upperAbsolute = 0;
};

QuickDifference CompareQuick(const SkyPanorama& full, const SkyPanorama& quick) {
  const int block = full.width / quick.width;
  QuickDifference d;
  double upperFull = 0, upperQuick = 0, upperAbsolute = 0;
  int off = 0;
  for (int row = 0; row < quick.height; ++row) {
    for (int column = 0; column < quick.width; ++column) {
      double mean = 0;
      for (int y = row * block; y < (row + 1) * block; ++y) {
        for (int x = column * block; x < (column + 1) * block; ++x) {
          const float* p = full.pixels.get() + (static_cast<size_t>(y) * full.width + x) * 4;
          mean += p[0] + p[1] + p[2];
        }
      }
      mean /= block * block;
      const float* q = quick.pixels.get() + (static_cast<size_t>(row) * quick.width + column) * 4;
      const double value = q[0] + q[1] + q[2];
      off += std::fabs(value - mean) > 0.1 * mean;
      if (row >= quick.height / 2) {
        upperFull += mean;
        upperQuick += value;
        upperAbsolute += std::fabs(value - mean);
      }
    }
  }
  d.pixelsOff = static_cast<double>(off) / (quick.width * quick.height);
  d.upperMean = std::fabs(upperQuick - upperFull) / upperFull;
  d.upperAbsolute = upperAbsolute / upperFull;
  return d;
}

}  // namespace

// Tolerances: at most 9% of the quick look's pixels more than 10% off, the upper half's mean
// within 1.5% and its mean absolute difference within 5.5%. The full sky marches its clouds at
// a quarter of its size and the quick look at half of its own, so cloud edges and marching
// noise differ pixel by pixel: measured 7.4% of pixels off under clouds, 0.7-0.8% and 4.8-5.0%
// on the upper half (8.2%, 0.8-1.0% and 5.7-5.8% when the quick look marched its clouds whole).
// Clouds two pixels out of place already give 5.6-5.9%.
TEST(CloudsAheadTest, TheQuickLookIsTheFullSkyAtItsSize) {
  struct Case {
    const char* name;
    int preset;
    int hour;
  };
  for (const Case& c : {Case{"clear", BackgroundSimulation_ClearSky, 16}, Case{"fine", BackgroundSimulation_Fine2, 10},
                        Case{"cloudy", BackgroundSimulation_Cloudy2, 16}}) {
    RaytraceImpl engine;
    engine.InitBackground();
    const Sky sky = Draw(engine, c.preset, Greenwich(c.hour));
    ASSERT_EQ(sky.quick.width, SkyUpdater::kQuickWidth) << c.name;
    const QuickDifference d = CompareQuick(sky.full, sky.quick);
    EXPECT_LT(d.pixelsOff, 0.09) << c.name;
    EXPECT_LT(d.upperMean, 0.015) << c.name;
    EXPECT_LT(d.upperAbsolute, 0.055) << c.name;
  }
}

}  // namespace engine
