#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TestScenes.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "engine/Resources.h"

namespace engine {

namespace {

constexpr float kNewExposure = 2.0f;

// Counts the passes (each reports its progress message) and notes the one that first rendered
// with the new exposure; on the rendering thread, which owns the applied settings.
struct PassCounter {
  const RaytraceImpl* engine = nullptr;
  std::atomic<int64_t> passes{0};
  std::atomic<int64_t> firstWithNewExposure{0};
  static void OnFinish(void*, bool) {}
  static void OnProgress(void*, float) {}
  static void OnMessage(void* context, const wchar_t*) {
    auto& self = *static_cast<PassCounter*>(context);
    const int64_t pass = ++self.passes;
    const bool newExposure = self.engine->appliedSettings().tone.exposure == kNewExposure;
    if (newExposure && self.firstWithNewExposure == 0) self.firstWithNewExposure = pass;
  }
};

// The main loop's work while the setter waits: the first slice lets the other holder go, and
// each slice serves for a few milliseconds, as a loop with frames to show does. Other threads
// (the rendering thread waiting for the holder) have no loop.
std::thread::id mainThread;
std::promise<void>* releaseHolder = nullptr;
bool ServeAFewMilliseconds(double) {
  if (std::this_thread::get_id() != mainThread) return false;
  if (releaseHolder) std::exchange(releaseHolder, nullptr)->set_value();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

// A 1 x 1 view: the rendering thread traces a pass in microseconds and takes the parameter
// lock before each. A setter that has to wait for the lock, serving its loop meanwhile, has it
// before the thread's next pass, which renders with it. (The thread took the lock back pass
// after pass while the setter served; the setter only tried between slices: hundreds of
// passes went by.)
TEST(SetterWait, ATinyViewsRenderingThreadLetsAWaitingSetterHaveTheLockFirst) {
  RaytraceImpl engine;
  PassCounter counter;
  counter.engine = &engine;
  engine.SetCallbacks(
      {PassCounter::OnFinish, &counter, PassCounter::OnProgress, &counter, PassCounter::OnMessage, &counter});
  QueueCameraAlongX(engine);
  engine.SetImageSize(1, 1);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 1 << 30);
  PrepareWithoutSky(engine);
  engine.StartRenderingLoop();
  while (counter.passes < 20) Sleep(1);

  // Another thread holds the lock when the setter comes, so that the setter has to wait.
  std::promise<void> release;
  std::promise<void> held;
  std::thread holder([&held, letGo = release.get_future()] {
    ChangeParamsGuard guard;
    held.set_value();
    letGo.wait();
  });
  held.get_future().wait();
  mainThread = std::this_thread::get_id();
  releaseHolder = &release;
  SetServePendingWorkHook(ServeAFewMilliseconds);
  const int64_t before = counter.passes;
  engine.SetExposure(kNewExposure);
  SetServePendingWorkHook(nullptr);
  holder.join();
  for (int i = 0; i < 10000 && counter.firstWithNewExposure == 0; ++i) Sleep(1);
  engine.QuitRenderingLoop();
  ASSERT_NE(counter.firstWithNewExposure, 0) << "no pass rendered with the new exposure";
  // The pass that had the lock once the holder let go, the pass with the new exposure, and one
  // more should the setter not run for a while on a loaded machine.
  EXPECT_LE(counter.firstWithNewExposure - before, 3);
}

}  // namespace

}  // namespace engine
