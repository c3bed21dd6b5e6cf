// An image capture costs the rendering it asks for and little more: a model window at
// 1920 x 1080 renders N samples of a terrain, once as the window's own rendering (a restart,
// timed to its "Rendering finished." status) and once as a capture at the view's size (timed
// from the request to the written PNG, and to the capture's finished frame). Reported: both
// times and their ratios; the capture should take no more than 1.05 x the window's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "HeadlessApp.h"
#include "Terrain.h"
#include "app/CaptureSettings.h"
#include "platform/ScriptedDialogs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr PixelSize kViewSize{1920, 1080};
constexpr int kGridSide = 300;  // 178,802 triangles

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_CaptureVersusWindow(benchmark::State& state) {
  const auto samples = static_cast<int>(state.range(0));
  benchapp::HeadlessApp app("ostrel-capture-bench");
  std::ofstream(app.folder() / "settings") << "[RenderingSettingsDialog/Termination]\nCriteria=1\nSamples=" << samples
                                           << "\n";
  platform::PlainMainLoop& loop = app.loop;
  platform::ScriptedDialogs dialogs;
  ModelWindowServices services = app.services(kViewSize, [](HalvixController&, benchapp::CountingWindow&) {});
  services.dialogs = &dialogs;
  auto controller =
      std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "terrain"), services, [](HXDocument&) {});
  engine::RaytraceImpl& engine = *controller->renderer().renderer();
  engine.SetSkyFaceSize(64, 64);  // the sky has its own benchmark
  benchapp::BuildTerrain(engine, kGridSide);
  const float position[3] = {-1200, -1200, 400}, direction[3] = {1, 1, -0.3f}, up[3] = {0, 0, 1}, target[3] = {};
  engine.SetCamera(position, direction, up, 0.8f, target, false, 0, 1);
  auto finished = [&] { return controller->statusMessage.get().rfind("Rendering finished.", 0) == 0; };
  auto serveUntil = [&](auto done) {
    while (!done()) loop.servePending(0.002);
  };
  controller->showWindow();
  controller->prepareRendering(false);
  serveUntil(finished);  // start-up: BVH build, sky, first rendering

  for (auto _ : state) {
    controller->showMessage("");
    const auto windowStart = Clock::now();
    engine.RequestReset();
    serveUntil(finished);
    const double window = SecondsSince(windowStart);

    platform::SavePanelResult answer{app.folder() / "capture", 0, captureAccessory(app.defaults())};
    answer.accessory[CaptureAccessory_Size].selected = 0;  // the view's size
    dialogs.answerSavePanel(answer);
    double rendered = 0;
    const auto captureStart = Clock::now();
    controller->captureImage();
    serveUntil([&] {
      if (rendered == 0 && controller->imageCaptureProgress.get() >= 100.0) rendered = SecondsSince(captureStart);
      return !controller->isCapturingImage.get();
    });
    const double capture = SecondsSince(captureStart);
    if (dialogs.unexpectedCalls() != 0 || !dialogs.alerts().empty() || rendered == 0)
      state.SkipWithError("the capture did not run: an alert came, or no finished frame");
    std::filesystem::remove(app.folder() / "capture.png");
    serveUntil(finished);  // the window renders its view again before the next round

    state.SetIterationTime(capture);
    state.counters["window_s"] = window;
    state.counters["capture_s"] = capture;
    state.counters["capture_rendered_s"] = rendered;
    state.counters["ratio"] = capture / window;
    state.counters["ratio_rendered"] = rendered / window;
  }
  controller->windowWillClose();
  state.counters["samples"] = samples;
  state.counters["threads"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_CaptureVersusWindow)->Arg(30)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
