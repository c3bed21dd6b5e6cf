// A window's first look under its simulated sky: cheap passes under the sky's quick look while
// the full sky is drawn, and the accumulation begun once, under the full sky, rather than
// begun under the quick look and thrown away when the full sky arrives. A new sky preset or
// time of day in a running window is shown the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/DateHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyUpdater.h"

namespace engine {

namespace {

struct Shown {
  int32_t sampleCount;
  uint32_t width;
  int32_t skyWidth;  // of the panorama the pass was rendered under
};

// A status text, and how many frames had been shown when it came.
struct Said {
  size_t shownBefore;
  std::wstring text;
};

// What the rendering thread reports, kept as it comes.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  RaytraceImpl* engine = nullptr;
  std::vector<Shown> shown;
  std::vector<Said> said;
  std::vector<std::wstring> finishedTexts;

  static void OnFinish(void* context, bool finished) {
    auto& self = *static_cast<Record*>(context);
    if (finished) return;
    std::lock_guard lock(self.mutex);
    // Read on the rendering thread, the only writer of these.
    self.shown.push_back({self.engine->sampleCount(), self.engine->GetImage().width, self.engine->background().backgroundImageWidth()});
  }
  static void OnMessage(void* context, const wchar_t* text) {
    auto& self = *static_cast<Record*>(context);
    {
      std::lock_guard lock(self.mutex);
      self.said.push_back({self.shown.size(), text});
      if (std::wstring(text).rfind(L"Rendering finished.", 0) != 0) return;
      self.finishedTexts.push_back(text);
    }
    self.changed.notify_all();
  }
};

void IgnoreProgress(void*, float) {}

// The mean of a panorama's red, green and blue.
double Brightness(const float* pixels, int width, int height) {
  double sum = 0;
  for (size_t i = 0; i < static_cast<size_t>(width) * height * 4; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
  return sum / (3.0 * width * height);
}

SunSettings Greenwich(int hour) { return {0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, hour, 0, 0, 0.0f), 0.0f}; }

// A window of 96 x 72 pixels that shows first looks, two samples per rendering.
class Window {
 public:
  Window() {
    record.engine = &engine;
    engine.SetCallbacks({Record::OnFinish, &record, IgnoreProgress, nullptr, Record::OnMessage, &record});
    engine.SetImageSize(96, 72);
    engine.SetTerminationCriteria(TerminationCriteria_Samples, 2);
  }
  void Start(BackgroundSimulationType preset, const SunSettings& sun) {
    engine.SetBackgroundSimulationType(preset);
    engine.SetBackgroundSettings(sun);
    engine.PrepareRendering(false);
    engine.SetFirstLook(true);
    engine.StartRenderingLoop();
  }
  size_t ShownCount() {
    std::lock_guard lock(record.mutex);
    return record.shown.size();
  }
  size_t SaidCount() {
    std::lock_guard lock(record.mutex);
    return record.said.size();
  }
  // The status texts from `first` on: a running window's first look says at its first frame
  // that a rendering is in progress, so that the report of the rendering before it (finished,
  // or in progress under the old sky) goes at once; a window's start says nothing before its
  // accumulation's first sample.
  void ExpectInProgressFromTheFirstLook(size_t first, size_t firstShown, bool runningWindow) {
    std::lock_guard lock(record.mutex);
    ASSERT_LT(first, record.said.size());
    if (runningWindow) {
      EXPECT_EQ(record.said[first].text, L"Rendering in progress: 0 samples.");
      EXPECT_EQ(record.said[first].shownBefore, firstShown + 1) << "said with the first look's first frame";
    } else {
      EXPECT_EQ(record.said[first].text, L"Rendering in progress: 1 samples.");
    }
  }
  bool WaitForFinishes(size_t count) {
    std::unique_lock lock(record.mutex);
    return record.changed.wait_for(lock, std::chrono::minutes(2), [&] { return record.finishedTexts.size() >= count; });
  }
  // The frames shown from `first` on: a first look under the quick look, and one accumulation
  // of full-size passes, every one under the full sky, that ends finished after two samples.
  void ExpectOneFirstLookThenOneAccumulation(size_t first) {
    std::lock_guard lock(record.mutex);
    ASSERT_LT(first, record.shown.size());
    EXPECT_EQ(record.shown[first].width, 32u) << "the first frame is a first look";
    EXPECT_EQ(record.shown[first].skyWidth, SkyUpdater::kQuickWidth) << "under the quick look";
    int accumulationsBegun = 0;
    for (size_t i = first; i < record.shown.size(); ++i) {
      const Shown& shown = record.shown[i];
      if (shown.width == 32u) {
        EXPECT_EQ(shown.sampleCount, 0);
      } else {
        EXPECT_EQ(shown.width, 96u);
        EXPECT_EQ(shown.skyWidth, SkyUpdater::kWidth) << "a full-size pass under the quick look";
        accumulationsBegun += shown.sampleCount == 1;
      }
    }
    EXPECT_EQ(accumulationsBegun, 1);
    EXPECT_EQ(record.finishedTexts.back().rfind(L"Rendering finished. Samples=2 ", 0), 0u) << record.finishedTexts.back();
  }
  // Once the rendering has quit: the sky shown is the full sky of this preset and moment, as
  // the sky thread draws it on its own.
  void ExpectFullSkyOf(BackgroundSimulationType preset, const SunSettings& sun) {
    const Background& background = engine.background();
    ASSERT_EQ(background.backgroundImageWidth(), SkyUpdater::kWidth);
    const double shown = Brightness(background.backgroundBuffer().get(), SkyUpdater::kWidth, SkyUpdater::kHeight);
    SkyUpdater& updater = *background.skyUpdater();
    updater.Request(preset, sun, false);
    ASSERT_TRUE(updater.WaitForPanorama([] { return false; }));
    const std::optional<SkyPanorama> expected = updater.Take();
    ASSERT_TRUE(expected);
    EXPECT_NEAR(shown, Brightness(expected->pixels.get(), expected->width, expected->height), 1e-6 * shown);
  }

  RaytraceImpl engine;
  Record record;
};

}  // namespace

TEST(FirstLookSkyTest, CheapPassesRunUnderTheQuickLookAndTheAccumulationBeginsOnceUnderTheFullSky) {
  Window window;
  window.Start(BackgroundSimulation_Cloudy2, Greenwich(12));
  ASSERT_TRUE(window.WaitForFinishes(1));
  window.engine.QuitRenderingLoop();
  window.ExpectOneFirstLookThenOneAccumulation(0);
  window.ExpectInProgressFromTheFirstLook(0, 0, false);
}

// A finished window whose sky preset or time of day changes: the change is shown at once as a
// first look under the new sky's quick look, and the window ends in the new full sky with one
// accumulation, begun under it. A second preset chosen while the first one's sky is still
// being drawn leaves no accumulation under the abandoned sky either.
TEST(FirstLookSkyTest, ASkyChangeIsShownAtOnceUnderItsQuickLookAndEndsInItsFullSky) {
  struct Case {
    const char* name;
    BackgroundSimulationType preset;
    int hour;
    BackgroundSimulationType then;  // chosen 30 ms after `preset`
  };
  for (const Case& change : {Case{"preset", BackgroundSimulation_Cloudy2, 12, BackgroundSimulation_Cloudy2},
                             Case{"time of day", BackgroundSimulation_ClearSky, 16, BackgroundSimulation_ClearSky},
                             Case{"two presets", BackgroundSimulation_Cloudy2, 12, BackgroundSimulation_Fine1}}) {
    SCOPED_TRACE(change.name);
    Window window;
    window.Start(BackgroundSimulation_ClearSky, Greenwich(12));
    ASSERT_TRUE(window.WaitForFinishes(1));
    const size_t first = window.ShownCount();
    const size_t firstSaid = window.SaidCount();
    window.engine.SetBackgroundSimulationType(change.preset);
    window.engine.SetBackgroundSettings(Greenwich(change.hour));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    window.engine.SetBackgroundSimulationType(change.then);
    ASSERT_TRUE(window.WaitForFinishes(2));
    window.engine.QuitRenderingLoop();
    window.ExpectOneFirstLookThenOneAccumulation(first);
    window.ExpectInProgressFromTheFirstLook(firstSaid, first, true);
    window.ExpectFullSkyOf(change.then, Greenwich(change.hour));
  }
}

}  // namespace engine
