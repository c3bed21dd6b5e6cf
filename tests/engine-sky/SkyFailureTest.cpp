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
#include "skykit/Atmosphere.h"
#include "skykit/OpenGLDevice.h"
#include "sky/Background.h"
#include "sky/SkyConditions.h"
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
  SunSettings sun;     // the moment asked for
};

// Greenwich at the sky kit's own default moment, and on a winter afternoon.
const SunSettings kKitDefaultMoment{0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, 12, 0, 0, 0.0f), 0.0f};
const SunSettings kWinterAfternoon{0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 12, 21, 15, 0, 0, 0.0f), 0.0f};

// Where the kit puts the sun at a moment.
Eigen::Vector3f SunPositionAt(const SunSettings& sun) {
  SilverLining::Atmosphere atmosphere;
  SetSkyTime(atmosphere, sun);
  return ReadSkyLight(&atmosphere).position;
}

void StartRendering(RaytraceImpl& engine, Finishes& finishes, const SunSettings& sun,
                    std::unique_ptr<OpenGLDevice> device) {
  engine.SetCallbacks({Finishes::OnFinish, &finishes, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
  engine.SetImageSize(32, 24);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 2);
  engine.SetBackgroundSimulationType(BackgroundSimulation_ClearSky);
  engine.SetBackgroundSettings(sun);
  engine.background().UseOpenGLDevice(std::move(device));
  engine.PrepareRendering(false);
  engine.StartRenderingLoop();
}

}  // namespace

TEST(SkyFailureTest, AWindowWhoseSkyCannotBeDrawnRendersUnderTheSkyItHasAndFinishes) {
  const FailureCase cases[] = {
      {"first sky refused", 0, Failure::Refused, 0, kKitDefaultMoment},
      {"first sky out of memory", 0, Failure::OutOfMemory, 0, kKitDefaultMoment},
      {"full first sky refused after its quick look", 1, Failure::Refused, SkyUpdater::kQuickWidth, kKitDefaultMoment},
      {"first sky of a winter afternoon refused", 0, Failure::Refused, 0, kWinterAfternoon},
  };
  // The kit starts at its default moment: a sun left there would pass for the summer rows.
  ASSERT_GT((SunPositionAt(kWinterAfternoon) - SunPositionAt(kKitDefaultMoment)).norm(), 0.1f);
  for (const FailureCase& c : cases) {
    Finishes finishes;
    RaytraceImpl engine;
    StartRendering(engine, finishes, c.sun, std::make_unique<FailingDevice>(c.drawings, c.failure));
    const bool finished = finishes.WaitFor(1);
    engine.QuitRenderingLoop();
    EXPECT_TRUE(finished) << c.name << ": the window waited for a sky that never comes";
    ChangeParamsGuard guard;
    EXPECT_TRUE(engine.background().backgroundTexture()) << c.name << ": rendered without an environment";
    EXPECT_EQ(engine.background().backgroundImageWidth(), c.shownWidth) << c.name;
    EXPECT_FALSE(engine.background().AwaitingFullSky()) << c.name;
    // The sun light shines from where the sun stands at the moment asked for, sky or no sky.
    EXPECT_LT((engine.background().skyLight().position - SunPositionAt(c.sun)).norm(), 1e-4f) << c.name;
  }
}

// Under the plain background, a new moment whose sky cannot be drawn either still moves the sun.
TEST(SkyFailureTest, ALaterMomentThatCannotBeDrawnEitherMovesTheSunOfThePlainBackground) {
  Finishes finishes;
  RaytraceImpl engine;
  StartRendering(engine, finishes, kKitDefaultMoment, std::make_unique<FailingDevice>(0, Failure::Refused));
  ASSERT_TRUE(finishes.WaitFor(1));
  engine.SetBackgroundSettings(kWinterAfternoon);
  const bool finishedAgain = finishes.WaitFor(2);
  engine.QuitRenderingLoop();
  ASSERT_TRUE(finishedAgain);
  ChangeParamsGuard guard;
  EXPECT_EQ(engine.background().backgroundImageWidth(), 0);
  EXPECT_LT((engine.background().skyLight().position - SunPositionAt(kWinterAfternoon)).norm(), 1e-4f);
}

}  // namespace engine
