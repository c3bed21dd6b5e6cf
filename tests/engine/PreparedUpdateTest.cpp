// A parameter update prepares its heavy part (an environment, the lights, a frame buffer) without
// the lock the setters share: a setter queues at once while it runs, and what it queued is
// rendered with the next pass that can have it, never half of it and never a later change
// without an earlier one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TestScenes.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "tracer/inspect.h"

namespace engine {

namespace {

constexpr double kMorning = 2460483.0;
constexpr double kEvening = 2460483.3;
constexpr float kNewExposure = 2.0f;
// Bounds a wait for the rendering thread, so that a fault fails the test instead of hanging it.
constexpr auto kHangBound = std::chrono::seconds(60);

// What one pass rendered with, noted on the rendering thread as the pass reports.
struct PassSettings {
  double julianDay;
  float exposure;
  float physicalFactor;
  uint32_t width, height;
  float cameraAspect;  // as committed on the path tracer's camera
};

// Holds the preparation of the next update that has any, on the rendering thread, until the
// test lets it go.
class PreparationGate {
 public:
  void Arm() { armed_ = true; }
  void Hold() {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangBound, [this] { return held_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false, held_ = false, released_ = false;
};

// A setter that finds the lock taken serves its loop while it waits: that is how a test sees
// that it had to wait. The served work lets the preparation go, so that a setter held up by it
// fails the test rather than hanging it.
PreparationGate* gateToRelease = nullptr;
bool setterWaited = false;
bool NoteTheWait(double) {
  setterWaited = true;
  if (gateToRelease) gateToRelease->Release();
  return true;
}

class PreparedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetCallbacks({[](void*, bool) {}, nullptr, [](void*, float) {}, nullptr, OnMessage, this});
    engine_.SetPreparationHook([this] { gate_.Hold(); });
    QueueCameraAlongX(engine_);
    engine_.SetImageSize(4, 3);
    engine_.SetBackgroundSettings(SunSettings{0, 51.5f, 0, kMorning, 0});
    engine_.SetTerminationCriteria(TerminationCriteria_Samples, 1 << 30);
    PrepareWithoutSky(engine_);
    engine_.StartRenderingLoop();
    ASSERT_TRUE(WaitForPass([](const PassSettings&) { return true; }));
  }
  void TearDown() override {
    gate_.Release();
    engine_.QuitRenderingLoop();
    SetServePendingWorkHook(nullptr);
  }

  // Queues an evening sky and holds its preparation; the passes from then on are kept (the
  // last pass before it has reported by then).
  void HoldASkyChange() {
    gate_.Arm();
    engine_.SetBackgroundSettings(SunSettings{0, 51.5f, 0, kEvening, 0});
    ASSERT_TRUE(gate_.WaitUntilHeld());
    std::lock_guard lock(mutex_);
    passes_.clear();
  }

  // Runs `setter` on the main thread while the preparation is held: it must not wait for it.
  void QueueWhileHeld(const std::function<void()>& setter) {
    setterWaited = false;
    gateToRelease = &gate_;
    SetServePendingWorkHook(NoteTheWait);
    setter();
    SetServePendingWorkHook(nullptr);
    gateToRelease = nullptr;
    EXPECT_FALSE(setterWaited) << "the setter waited for the update's preparation";
  }

  bool WaitForPass(const std::function<bool(const PassSettings&)>& wanted) {
    std::unique_lock lock(mutex_);
    return passed_.wait_for(lock, kHangBound, [&] {
      for (const PassSettings& pass : passes_)
        if (wanted(pass)) return true;
      return false;
    });
  }

  std::vector<PassSettings> Passes() {
    std::lock_guard lock(mutex_);
    return passes_;
  }

  RaytraceImpl engine_;
  PreparationGate gate_;

 private:
  static void OnMessage(void* context, const wchar_t*) {
    auto& self = *static_cast<PreparedUpdate*>(context);
    const RenderSettings& applied = self.engine_.appliedSettings();
    const auto aspect = tracer::inspect::committedParam(self.engine_.camera(), "aspect");
    {
      std::lock_guard lock(self.mutex_);
      self.passes_.push_back({applied.background.sun.julianDay, applied.tone.exposure, applied.lights.factors.physical,
                              applied.imageSize.width, applied.imageSize.height,
                              aspect ? aspect->as<float>() : 0.0f});
    }
    self.passed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable passed_;
  std::vector<PassSettings> passes_;
};

// A camera move or an exposure queued while a new sky is handed to the path tracer: the setter
// returns at once, and the pass that shows the new sky shows its change too.
TEST_F(PreparedUpdate, ASetterQueuesWhileASkyIsPreparedAndTheSkysPassHasItsChange) {
  HoldASkyChange();
  QueueWhileHeld([this] { engine_.SetExposure(kNewExposure); });
  gate_.Release();
  ASSERT_TRUE(WaitForPass([](const PassSettings& pass) { return pass.exposure == kNewExposure; }));
  const std::vector<PassSettings> passes = Passes();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.front().julianDay, kEvening) << "the first pass after the preparation shows the new sky";
  EXPECT_EQ(passes.front().exposure, kNewExposure) << "and the exposure queued while it was prepared";
}

// A change that needs preparing too (the light factors, a new size), queued while a sky is
// prepared, and a cheap one queued after it: the sky's pass renders the settings as they were
// when its update began, and the next pass has both changes. No pass has the later change
// without the earlier one, and none renders a size with another size's camera.
struct LaterChange {
  const char* name;
  void (*queue)(RaytraceImpl& engine);
  bool (*applied)(const PassSettings& pass);
};

class PreparedUpdateOfALaterChange : public PreparedUpdate, public ::testing::WithParamInterface<LaterChange> {};

TEST_P(PreparedUpdateOfALaterChange, ComesWithTheNextPassAndEverythingQueuedAfterItToo) {
  const LaterChange& change = GetParam();
  HoldASkyChange();
  QueueWhileHeld([&] {
    change.queue(engine_);
    engine_.SetExposure(kNewExposure);
  });
  gate_.Release();
  ASSERT_TRUE(WaitForPass([](const PassSettings& pass) { return pass.exposure == kNewExposure; }));
  const std::vector<PassSettings> passes = Passes();
  ASSERT_GE(passes.size(), 2u);
  EXPECT_EQ(passes.front().julianDay, kEvening);
  EXPECT_FALSE(change.applied(passes.front())) << "the sky's pass renders the settings its update began with";
  EXPECT_EQ(passes.front().exposure, 1.0f) << "and not the exposure queued after the change";
  EXPECT_TRUE(change.applied(passes[1]) && passes[1].exposure == kNewExposure) << "the next pass has both";
  for (const PassSettings& pass : passes) {
    EXPECT_TRUE(pass.exposure != kNewExposure || change.applied(pass)) << "a later change without an earlier one";
    EXPECT_FLOAT_EQ(pass.cameraAspect, static_cast<float>(pass.width) / static_cast<float>(pass.height));
  }
}

INSTANTIATE_TEST_SUITE_P(
    LightsAndSize, PreparedUpdateOfALaterChange,
    ::testing::Values(LaterChange{"LightFactors", [](RaytraceImpl& e) { e.SetLightFactors({20, 1000, 10, 10}); },
                                  [](const PassSettings& pass) { return pass.physicalFactor == 20.0f; }},
                      LaterChange{"ImageSize", [](RaytraceImpl& e) { e.SetImageSize(3, 4); },
                                  [](const PassSettings& pass) { return pass.width == 3u && pass.height == 4u; }}),
    [](const ::testing::TestParamInfo<LaterChange>& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace engine
