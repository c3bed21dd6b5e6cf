// A window's first look under its simulated sky: cheap passes under the sky's quick look while
// the full sky is drawn, and the accumulation begun once, under the full sky, rather than
// begun under the quick look and thrown away when the full sky arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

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

// What the rendering thread reports, kept as it comes.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  RaytraceImpl* engine = nullptr;
  std::vector<Shown> shown;
  std::wstring finishedText;

  static void OnFinish(void* context, bool finished) {
    auto& self = *static_cast<Record*>(context);
    if (finished) return;
    std::lock_guard lock(self.mutex);
    // Read on the rendering thread, the only writer of these.
    self.shown.push_back({self.engine->sampleCount, self.engine->GetImage().width, self.engine->background().backgroundImageWidth()});
  }
  static void OnMessage(void* context, const wchar_t* text) {
    auto& self = *static_cast<Record*>(context);
    if (std::wstring(text).rfind(L"Rendering finished.", 0) != 0) return;
    {
      std::lock_guard lock(self.mutex);
      self.finishedText = text;
    }
    self.changed.notify_all();
  }
};

void IgnoreProgress(void*, float) {}

TEST(FirstLookSkyTest, CheapPassesRunUnderTheQuickLookAndTheAccumulationBeginsOnceUnderTheFullSky) {
  RaytraceImpl engine;
  Record record;
  record.engine = &engine;
  engine.finishCallback = Record::OnFinish;
  engine.finishContext = &record;
  engine.messageCallback = Record::OnMessage;
  engine.messageContext = &record;
  engine.progressCallback = IgnoreProgress;
  engine.SetImageSize(96, 72);
  engine.SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 2);
  engine.PrepareRendering(false);
  engine.firstLook = true;
  engine.StartRenderingLoop();
  {
    std::unique_lock lock(record.mutex);
    ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::minutes(2), [&] { return !record.finishedText.empty(); }));
  }
  engine.QuitRenderingLoop();

  std::lock_guard lock(record.mutex);
  ASSERT_FALSE(record.shown.empty());
  // The first frame is a first look under the quick look.
  EXPECT_EQ(record.shown.front().width, 32u);
  EXPECT_EQ(record.shown.front().skyWidth, SkyUpdater::kQuickWidth);
  int accumulationsBegun = 0;
  for (const Shown& shown : record.shown) {
    if (shown.width == 32u) {
      EXPECT_EQ(shown.sampleCount, 0);
    } else {
      EXPECT_EQ(shown.width, 96u);
      EXPECT_EQ(shown.skyWidth, SkyUpdater::kWidth) << "a full-size pass under the quick look";
      accumulationsBegun += shown.sampleCount == 1;
    }
  }
  EXPECT_EQ(accumulationsBegun, 1);
  EXPECT_EQ(record.finishedText.rfind(L"Rendering finished. Samples=2 ", 0), 0u) << record.finishedText;
}

}  // namespace

}  // namespace engine
