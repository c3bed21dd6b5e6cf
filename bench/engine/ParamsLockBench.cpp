// How long the parameter lock is held, and how long the main thread's setters wait for it, while
// a rendering window applies heavy changes: sky changes (a new panorama handed to the path
// tracer), light changes (every light and emitting material committed again), resizes (a
// new frame buffer), restarts that finish after one or two samples (the published image
// withdrawn, the finished report made) and the automatic termination (every tenth pass, the
// whole image compared with a copy kept, which is then renewed). While each kind of change is
// queued in turn (skies and restarts every 1.5 s, the automatic termination's levels every 6 s,
// the others every 250 ms), the main thread also queues an
// exposure every 4 ms, as a slider does, and times each call. Every report copies the
// published image, as the application's renderer bridge does, and hands it to the main thread,
// which frees it. Several windows render at once (the lock is every engine's). Measured in one
// run, with the load average, on a shared machine: the times are noisy.
//
//   params_lock_bench [WINDOWS [CHANGES_OF_EACH_KIND [WIDTH HEIGHT]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppRun.h"
#include "HostModel.h"
#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSliderEvery = std::chrono::milliseconds(4);
uint32_t width = 640, height = 480;

void IgnoreProgress(void*, float) {}
// Counts a window's passes (each says how far it is).
void CountPass(void* passes, const wchar_t*) { ++*static_cast<std::atomic<int>*>(passes); }

// The frames copied on the rendering threads, which the main thread frees, as the application's
// main loop drops each frame once shown.
std::mutex framesMutex;
std::vector<std::unique_ptr<uint8_t[]>> copiedFrames;
std::atomic<int> finishedReports{0};

// As the renderer bridge does at every report: a copy of the published image under its lock.
void CopyPublishedImage(void* window, bool finished) {
  if (finished) ++finishedReports;
  auto& engine = *static_cast<engine::RaytraceImpl*>(window);
  std::unique_ptr<uint8_t[]> copy;
  {
    engine::ColorBufferGuard guard;
    const engine::PublishedImage image = engine.GetImage();
    if (!image.pixels) return;
    const size_t bytes = size_t{image.width} * image.height * 4;
    copy = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    std::memcpy(copy.get(), image.pixels, bytes);
  }
  std::lock_guard lock(framesMutex);
  copiedFrames.push_back(std::move(copy));
}

void FreeCopiedFrames() {
  std::vector<std::unique_ptr<uint8_t[]>> frames;
  {
    std::lock_guard lock(framesMutex);
    frames.swap(copiedFrames);
  }
}

engine::SunSettings Greenwich(int hour) {
  return {0.0f, 51.4769f, 0.0f, engine::ToJulianDay(2024, 6, 21, hour, 0, 0, 0.0f), 0.0f};
}

struct Kind {
  const char* name;
  // Long enough for the change to be applied, at a loaded machine's pace: a sky asked for
  // again before it is drawn would never arrive.
  std::chrono::milliseconds every;
  // Queues the `step`-th change of this kind on every window.
  void (*change)(engine::RaytraceImpl& engine, int step);
};

const Kind kKinds[] = {
    {"sky changes (time of day)", std::chrono::milliseconds(1500), [](engine::RaytraceImpl& e, int step) { e.SetBackgroundSettings(Greenwich(9 + step % 6)); }},
    {"light changes (factors)", std::chrono::milliseconds(250),
     [](engine::RaytraceImpl& e, int step) {
       e.SetLightFactors({10.0f + static_cast<float>(step % 5), 1000, 10, 10});
     }},
    {"resizes", std::chrono::milliseconds(250), [](engine::RaytraceImpl& e, int step) {
       const uint32_t grow = static_cast<uint32_t>(step % 4) * 16;
       e.SetImageSize(width + grow, height + grow);
     }},
    {"restarts to a finish", std::chrono::milliseconds(1500),
     [](engine::RaytraceImpl& e, int step) { e.SetTerminationCriteria(engine::TerminationCriteria_Samples, 1 + step % 2); }},
    // The finest levels, so that the rendering goes on comparing the whole image with the copy
    // it keeps, every tenth pass.
    {"automatic termination", std::chrono::milliseconds(6000),
     [](engine::RaytraceImpl& e, int step) { e.SetTerminationCriteria(engine::TerminationCriteria_Automatic, 3 - step % 2); }},
};

int TotalPasses(const std::vector<std::atomic<int>>& passes) {
  int total = 0;
  for (const std::atomic<int>& count : passes) total += count;
  return total;
}

void Measure(const Kind& kind, std::vector<std::unique_ptr<engine::RaytraceImpl>>& windows,
             const std::vector<std::atomic<int>>& passes, int changes) {
  engine::TakeParamsLockTimes();
  finishedReports = 0;
  const int passesBefore = TotalPasses(passes);
  double longestCall = 0, totalCall = 0;
  int calls = 0, step = 0;
  auto nextChange = Clock::now();
  // The last change has its interval to be applied in too.
  while (step < changes || Clock::now() < nextChange) {
    if (step < changes && Clock::now() >= nextChange) {
      for (auto& window : windows) kind.change(*window, step);
      ++step;
      nextChange += kind.every;
    }
    const auto start = Clock::now();
    windows.front()->SetExposure(1.0f + static_cast<float>(calls % 2) * 0.01f);
    const double call = std::chrono::duration<double>(Clock::now() - start).count();
    longestCall = std::max(longestCall, call);
    totalCall += call;
    ++calls;
    FreeCopiedFrames();
    std::this_thread::sleep_for(kSliderEvery);
  }
  const engine::ParamsLockTimes times = engine::TakeParamsLockTimes();
  std::printf("%-28s longest hold %7.1f ms  longest setter wait %7.1f ms  exposure call: longest %7.1f ms, mean %5.2f ms "
              "(%d calls, %d changes, %d passes, %d finished)\n",
              kind.name, times.longestHold * 1e3, times.longestSetterWait * 1e3, longestCall * 1e3,
              totalCall / calls * 1e3, calls, step, TotalPasses(passes) - passesBefore, finishedReports.load());
}

}  // namespace

int main(int argc, char** argv) {
  const int windowCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  const int changes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
  if (argc > 4) {
    width = static_cast<uint32_t>(std::max(1, std::atoi(argv[3])));
    height = static_cast<uint32_t>(std::max(1, std::atoi(argv[4])));
  }
  engine::RaytraceImpl::InitFreeImage();
  std::printf("load average %s; %d windows of %u x %u\n", benchsupport::LoadAverage().c_str(), windowCount, width,
              height);
  {
    engine::CheckerTextureFile texture;
    std::vector<std::unique_ptr<engine::RaytraceImpl>> windows;
    std::vector<std::atomic<int>> passes(static_cast<size_t>(windowCount));
    for (int i = 0; i < windowCount; ++i) {
      auto& window = *windows.emplace_back(std::make_unique<engine::RaytraceImpl>());
      window.SetCallbacks(
          {CopyPublishedImage, &window, IgnoreProgress, nullptr, CountPass, &passes[static_cast<size_t>(i)]});
      window.SetSkyFaceSize(16, 16);
      engine::SendYard(window, texture.Path(), width, height);
      window.SetTerminationCriteria(engine::TerminationCriteria_Samples, 1 << 30);
      window.PrepareRendering(false);
      window.StartRenderingLoop();
    }
    // Every window renders under its first sky before the measurements.
    while (std::any_of(passes.begin(), passes.end(), [](const std::atomic<int>& count) { return count < 5; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const Kind& kind : kKinds) Measure(kind, windows, passes, changes);
    for (auto& window : windows) window->QuitRenderingLoop();
    FreeCopiedFrames();
  }
  engine::RaytraceImpl::FinishSkyThread();
  engine::RaytraceImpl::QuitFreeImage();
  std::printf("load average %s\n", benchsupport::LoadAverage().c_str());
  return 0;
}
