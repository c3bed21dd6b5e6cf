// A sky the sky thread cannot draw (no OpenGL framebuffer of its size, no memory for its
// panorama) must not stop the window: the rendering goes on under the sky it shows, or under a
// plain background when it has none yet, and finishes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "skykit/OpenGLDevice.h"
#include "sky/Background.h"
#include "sky/SkyUpdater.h"

namespace engine {

namespace {

enum class Failure { Refused, OutOfMemory };

// An offscreen view that draws the first `drawings` panoramas and fails every one after them.
class FailingDevice : public OpenGLDevice {
 public:
  FailingDevice(int drawings, Failure failure) : OpenGLDevice(64, 64), drawingsLeft_(drawings), failure_(failure) {}
  bool DrawPanorama(float* pixels, int width, int height, float northAngle, float scale,
                    const std::function<bool()>& keepGoing) override {
    if (drawingsLeft_-- > 0) return OpenGLDevice::DrawPanorama(pixels, width, height, northAngle, scale, keepGoing);
    if (failure_ == Failure::OutOfMemory) throw std::bad_alloc();
    return false;
  }

 private:
  std::atomic<int> drawingsLeft_;
  Failure failure_;
};

// Counts the renderings reported finished.
struct Finishes {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  static void OnFinish(void* context, bool finished) {
    if (!finished) return;
    auto& self = *static_cast<Finishes*>(context);
    {
      std::lock_guard lock(self.mutex);
      ++self.count;
    }
    self.changed.notify_all();
  }
  bool WaitFor(int wanted) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(2), [&] { return count >= wanted; });
  }
};

void IgnoreProgress(void*, float) {}
void IgnoreMessage(void*, const wchar_t*) {}

struct FailureCase {
  const char* name;
  int drawings;  // panoramas drawn before the failures (the first sky's quick look is the first)
  Failure failure;
  int32_t shownWidth;  // of the environment map the window ends under: 0 for the plain background
};

}  // namespace

TEST(SkyFailureTest, AWindowWhoseSkyCannotBeDrawnRendersUnderTheSkyItHasAndFinishes) {
  const FailureCase cases[] = {
      {"first sky refused", 0, Failure::Refused, 0},
      {"first sky out of memory", 0, Failure::OutOfMemory, 0},
      {"full first sky refused after its quick look", 1, Failure::Refused, SkyUpdater::kQuickWidth},
  };
  for (const FailureCase& c : cases) {
    Finishes finishes;
    RaytraceImpl engine;
    engine.SetCallbacks({Finishes::OnFinish, &finishes, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
    engine.SetImageSize(32, 24);
    engine.SetTerminationCriteria(TerminationCriteria_Samples, 2);
    engine.SetBackgroundSimulationType(BackgroundSimulation_ClearSky);
    engine.SetBackgroundSettings({0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, 12, 0, 0, 0.0f), 0.0f});
    engine.background().UseOpenGLDevice(std::make_unique<FailingDevice>(c.drawings, c.failure));
    engine.PrepareRendering(false);
    engine.StartRenderingLoop();
    const bool finished = finishes.WaitFor(1);
    engine.QuitRenderingLoop();
    EXPECT_TRUE(finished) << c.name << ": the window waited for a sky that never comes";
    ChangeParamsGuard guard;
    EXPECT_TRUE(engine.background().backgroundTexture()) << c.name << ": rendered without an environment";
    EXPECT_EQ(engine.background().backgroundImageWidth(), c.shownWidth) << c.name;
    EXPECT_FALSE(engine.background().AwaitingFullSky()) << c.name;
  }
}

}  // namespace engine
