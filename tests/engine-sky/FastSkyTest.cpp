// The sky the rendering thread shows is drawn on the sky thread straight into the panorama.
// It must look like the sky of the engine's own functions (six cube faces resampled on the
// CPU), and it must never hold up a window: not its first frame, not its closing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyThread.h"
#include "sky/SkyUpdater.h"

namespace engine {

namespace {

struct SkyCase {
  const char* name;
  int preset;
  int hour;
  float northAngle;
  double blocksOff;  // the largest share of 32 x 32 blocks allowed more than 5% off
};

SunSettings Greenwich(int hour, float northAngle) {
  return {northAngle, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, hour, 0, 0, 0.0f), 0.0f};
}

// The cube face a host-frame direction falls on, as the engine's cube lookup decides it.
int FaceOf(float x, float y, float z) {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax > ay) return ax > az ? (x > 0 ? 3 : 1) : (z > 0 ? 4 : 5);
  return ay > az ? (y > 0 ? 0 : 2) : (z > 0 ? 4 : 5);
}

struct Difference {
  std::array<double, 6> faceMean{};  // relative difference of each face region's mean brightness
  double panoramaMean = 0;           // the same over the whole panorama
  double blocksOff = 0;              // share of 32 x 32 blocks whose means differ by more than 5%
};

Difference Compare(const float* reference, const float* fast) {
  constexpr int kWidth = 4096, kHeight = 2048, kBlock = 32;
  constexpr float kPi = 3.141592f;
  std::array<double, 6> a{}, b{};
  std::vector<double> blockA((kWidth / kBlock) * (kHeight / kBlock)), blockB(blockA.size());
  for (int row = 0; row < kHeight; ++row) {
    const float e = static_cast<float>(row - 1024) / 1024.0f * (kPi / 2.0f);
    for (int column = 0; column < kWidth; ++column) {
      const float az = 2.0f * kPi * static_cast<float>(column) / kWidth;
      const int face = FaceOf(std::sin(az) * std::cos(e), std::cos(az) * std::cos(e), std::sin(e));
      const size_t i = (static_cast<size_t>(row) * kWidth + column) * 4;
      const double p = reference[i] + reference[i + 1] + reference[i + 2];
      const double q = fast[i] + fast[i + 1] + fast[i + 2];
      a[face] += p;
      b[face] += q;
      const size_t block = (row / kBlock) * (kWidth / kBlock) + column / kBlock;
      blockA[block] += p;
      blockB[block] += q;
    }
  }
  Difference d;
  double sumA = 0, sumB = 0;
  for (int f = 0; f < 6; ++f) {
    d.faceMean[f] = std::fabs(b[f] - a[f]) / a[f];
    sumA += a[f];
    sumB += b[f];
  }
  d.panoramaMean = std::fabs(sumB - sumA) / sumA;
  int off = 0;
  for (size_t k = 0; k < blockA.size(); ++k) off += std::fabs(blockB[k] - blockA[k]) > 0.05 * blockA[k];
  d.blocksOff = static_cast<double>(off) / static_cast<double>(blockA.size());
  return d;
}

SkyPanorama FastSky(RaytraceImpl& engine, int preset, const SunSettings& sun) {
  SkyUpdater& updater = *engine.background().skyUpdater();
  updater.Request(preset, sun, false);
  EXPECT_TRUE(updater.WaitForPanorama([] { return false; }));
  std::optional<SkyPanorama> sky = updater.Take();
  EXPECT_TRUE(sky);
  return sky ? std::move(*sky) : SkyPanorama{};
}

}  // namespace

// Tolerances: each face region's mean brightness within 0.5% and the panorama's within 0.2%;
// at most 0.5% of the 32 x 32 blocks more than 5% off, 1% under clouds. The faces are
// point-sampled where the panorama is drawn per pixel, so the sun's disc and cloud edges differ
// pixel by pixel; the panorama draws its clouds at a quarter of its size and stretches them, so
// their marching noise comes in coarser grains (measured 0.82% of blocks off, against 0.01%
// with clouds at full size); the brightness of a region must not change. By night the stars,
// tiny discs point-sampled by the faces, put 4.5% of the blocks off whichever way the panorama
// is drawn: there the regions' means are what count.
TEST(FastSkyTest, ThePanoramaDrawnStraightAwayMatchesTheCubeFacesResampled) {
  const SkyCase cases[] = {
      {"clear evening, turned", BackgroundSimulation_ClearSky, 20, 1.0f, 0.005},
      {"clear night", BackgroundSimulation_ClearSky, 23, 0.0f, 0.05},
      {"cloudy afternoon", BackgroundSimulation_Cloudy2, 16, 0.0f, 0.01},
  };
  for (const SkyCase& c : cases) {
    RaytraceImpl engine;
    engine.InitBackground();
    engine.SetBackgroundSimulationType(static_cast<BackgroundSimulationType>(c.preset));
    engine.SetBackgroundSettings(Greenwich(c.hour, c.northAngle));
    engine.CreateSimulationBackgroundTexture();
    ASSERT_TRUE(engine.background().backgroundBuffer()) << c.name;
    const SkyPanorama fast = FastSky(engine, c.preset, engine.sunSettings());
    ASSERT_EQ(fast.width, 4096) << c.name;
    ASSERT_EQ(fast.height, 2048) << c.name;
    EXPECT_EQ(fast.light.intensity, engine.background().skyLight().intensity) << c.name << ": the same sun";

    const Difference d = Compare(engine.background().backgroundBuffer().get(), fast.pixels.get());
    for (int f = 0; f < 6; ++f) EXPECT_LT(d.faceMean[f], 0.005) << c.name << ", face " << f;
    EXPECT_LT(d.panoramaMean, 0.002) << c.name;
    EXPECT_LT(d.blocksOff, c.blocksOff) << c.name;
    EXPECT_EQ(fast.pixels[3], 1.0f) << c.name << ": opaque";
  }
}

namespace {

// Holds the sky thread until released, as a long sky drawing would. The job owns what it
// touches: once released, the holder may be gone (and another made in its place) before the
// sky thread gets back to the job.
class SkyThreadHeld {
 public:
  SkyThreadHeld() {
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> isHeld = held->get_future();
    SkyThread::Instance().Post([held, released = release_.get_future().share()] {
      held->set_value();
      released.wait();
    });
    isHeld.wait();
  }
  ~SkyThreadHeld() { Release(); }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<void> release_;
  std::atomic<bool> released_{false};
};

void IgnoreFinish(void*, bool) {}
void IgnoreProgress(void*, float) {}
void IgnoreMessage(void*, const wchar_t*) {}

void SetCallbacks(RaytraceImpl& engine) {
  engine.SetCallbacks({IgnoreFinish, nullptr, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
}

}  // namespace

// The window's first frame waits for its sky, and the sky thread is busy: closing the window
// must not wait for either.
TEST(FastSkyTest, ClosingAWindowWhoseSkyIsStillBeingDrawnReturnsAtOnce) {
  auto engine = std::make_unique<RaytraceImpl>();
  SetCallbacks(*engine);
  engine->SetImageSize(32, 24);
  engine->SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  engine->PrepareRendering(false);
  SkyThreadHeld busy;
  engine->StartRenderingLoop();
  // The rendering thread is waiting for the first sky, which the sky thread cannot start.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  auto closed = std::async(std::launch::async, [&] {
    engine->QuitRenderingLoop();
    engine.reset();
  });
  const bool returned = closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "closing waited for the sky";
  busy.Release();
  closed.wait();
}

// Every engine's setters share one parameter lock: a window waiting for its first sky must not
// hold it, or the host's calls and the other windows would wait for that sky too. A change
// queued meanwhile comes with the first frame.
TEST(FastSkyTest, AWindowWaitingForItsFirstSkyLeavesTheParameterLockFree) {
  RaytraceImpl engine;
  SetCallbacks(engine);
  engine.SetImageSize(32, 24);
  engine.PrepareRendering(false);
  SkyThreadHeld busy;
  engine.StartRenderingLoop();
  // Until the rendering thread has asked for its first sky, which the sky thread cannot start.
  const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!engine.background().skyUpdater()->AwaitingFullSky() && std::chrono::steady_clock::now() < asked)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(engine.background().skyUpdater()->AwaitingFullSky());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  RaytraceImpl other;
  auto setters = std::async(std::launch::async, [&] {
    other.SetExposure(2.0f);
    engine.SetImageSize(64, 48);
  });
  const bool returned = setters.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the setters waited for another window's sky";
  busy.Release();
  setters.wait();

  // The first frame comes under the sky, at the size set while it was awaited.
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ChangeParamsGuard guard;
    shown = engine.background().backgroundTexture() && engine.appliedSettings().imageSize.width == 64;
  }
  engine.QuitRenderingLoop();
  EXPECT_TRUE(shown);
}

namespace {

// The mean of a panorama's red, green and blue.
double Brightness(const float* pixels, int width, int height) {
  double sum = 0;
  for (size_t i = 0; i < static_cast<size_t>(width) * height * 4; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
  return sum / (3.0 * width * height);
}

}  // namespace

// Presets changed one after the other while the first of them is still being drawn: the
// window ends with the full sky of the last one, never with an abandoned one.
TEST(FastSkyTest, APresetChangedWhileRenderingEndsInThatPresetsSky) {
  const SunSettings sun = Greenwich(12, 0.0f);
  // The sky each preset should end in, drawn on its own.
  RaytraceImpl reference;
  reference.InitBackground();
  const SkyPanorama fine = FastSky(reference, BackgroundSimulation_Fine1, sun);
  const double fineBrightness = Brightness(fine.pixels.get(), fine.width, fine.height);

  RaytraceImpl engine;
  SetCallbacks(engine);
  engine.SetImageSize(32, 24);
  engine.SetBackgroundSettings(sun);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 1000000);
  engine.PrepareRendering(false);
  engine.StartRenderingLoop();
  engine.SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  engine.SetBackgroundSimulationType(BackgroundSimulation_Fine1);

  // Until the shown sky is a full one drawn for Fine1 (a broken hand-over never gets there).
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Lock_ChangeParams();
    const Background& background = engine.background();
    shown = background.backgroundImageWidth() == 4096 && background.backgroundBuffer() &&
            std::fabs(Brightness(background.backgroundBuffer().get(), 4096, 2048) - fineBrightness) <
                1e-6 * fineBrightness;
    Unlock_ChangeParams();
  }
  ASSERT_TRUE(shown);
  // And it stays: nothing drawn for an abandoned preset comes after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  engine.QuitRenderingLoop();
  EXPECT_NEAR(Brightness(engine.background().backgroundBuffer().get(), 4096, 2048), fineBrightness,
              1e-6 * fineBrightness);
  EXPECT_EQ(engine.appliedSettings().background.simulationType, BackgroundSimulation_Fine1);
}

}  // namespace engine
