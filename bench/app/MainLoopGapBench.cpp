// The main thread never blocks on rendering: a model window renders a ~1M-triangle terrain at
// 1280 x 720 while the main loop serves the frames the rendering thread hands over and, like
// a held navigation key, queues a new camera every 1/60 s. Reported: the longest and the 99th
// percentile gap between two main-loop rounds, with the frames shown and the cameras queued.
// A round that waits on the rendering thread (a lock held across a pass, a frame copied on
// the main thread) shows here as a long gap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "HeadlessApp.h"
#include "Terrain.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGridSide = 708;  // 2 * 707 * 707 = 999,698 triangles
constexpr PixelSize kViewSize{1280, 720};
constexpr double kMeasureSeconds = 5.0;
constexpr double kTick = 1.0 / 60.0;

void BM_MainLoopGapWhileRendering(benchmark::State& state) {
  benchapp::HeadlessApp app("ostrel-app-bench");
  platform::PlainMainLoop& loop = app.loop;
  {
    benchapp::CountingWindow* window = nullptr;
    ModelWindowServices services =
        app.services(kViewSize, [&](HalvixController&, benchapp::CountingWindow& made) { window = &made; });
    auto controller = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "terrain"),
                                                         services, [](HXDocument&) {});
    engine::RaytraceImpl& engine = *controller->renderer().renderer();
    // The sky has its own benchmark; a small one keeps the start short.
    engine.SetSkyFaceSize(64, 64);
    benchapp::BuildTerrain(engine, kGridSide);
    const float position[3] = {-3000, -3000, 900}, direction[3] = {1, 1, -0.35f}, up[3] = {0, 0, 1},
                target[3] = {0, 0, 0};
    engine.SetCamera(position, direction, up, 0.8f, target, false, 0, 1);
    controller->showWindow();
    controller->prepareRendering(false);

    for (auto _ : state) {
      // The BVH build and the first passes are start-up, not steady rendering.
      const auto warmUpLimit = Clock::now() + std::chrono::seconds(300);
      while (window->shown < 2 && Clock::now() < warmUpLimit) loop.servePending(0.01);

      std::vector<double> gaps;
      const int64_t shownBefore = window->shown;
      int cameras = 0;
      const auto start = Clock::now();
      auto lastRound = start, nextTick = start;
      while (lastRound - start < std::chrono::duration<double>(kMeasureSeconds)) {
        loop.servePending(0.002);
        if (Clock::now() >= nextTick) {
          // A walk forward of one inch per tick: every tick restarts accumulation.
          engine::Camera camera = engine.queuedCamera();
          camera.position[0] += 0.7f;
          camera.position[1] += 0.7f;
          engine.SetCamera(camera.position, camera.direction, camera.up, camera.fov, camera.target, camera.dof,
                           camera.apertureRadius, camera.focusDistance);
          ++cameras;
          nextTick += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kTick));
        }
        const auto now = Clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - lastRound).count());
        lastRound = now;
      }
      const double seconds = std::chrono::duration<double>(lastRound - start).count();
      state.SetIterationTime(seconds);
      std::sort(gaps.begin(), gaps.end());
      state.counters["max_gap_ms"] = gaps.back();
      state.counters["p99_gap_ms"] = gaps[gaps.size() * 99 / 100];
      state.counters["rounds"] = static_cast<double>(gaps.size());
      state.counters["frames_shown_per_s"] = static_cast<double>(window->shown - shownBefore) / seconds;
      state.counters["cameras_per_s"] = cameras / seconds;
    }
    controller->windowWillClose();
    state.counters["triangles"] = 2.0 * (kGridSide - 1) * (kGridSide - 1);
    state.counters["threads"] = std::thread::hardware_concurrency();
  }
}

BENCHMARK(BM_MainLoopGapWhileRendering)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
