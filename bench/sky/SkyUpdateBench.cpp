// One full sky update at the real size, two ways.
//
// Faces: the engine's own functions, six 2048 x 2048 faces drawn and read back, the
// 4096 x 2048 panorama resampled on the CPU, and its upload to the environment light.
// Panorama: what a window does, the sky thread drawing the panorama straight away on the GPU
// side (and the quick look a window's first frame shows), and its hand-over to the path tracer
// as a shared array. The floor is the same pipeline with a view that draws nothing (faces or
// panorama only cleared), so the difference is the kit's drawing.
// Preset change: what a running window does when the user picks Cloudy2 over ClearSky, once
// the sky thread has had its idle moment after the window's first full sky: the quick look the
// first frame shows, and the full panorama.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>

#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyThread.h"
#include "sky/SkyUpdater.h"
#include "skykit/OpenGLDevice.h"

namespace {

enum class Sky { Floor, ClearSky, Cloudy2 };

// The cube faces as the engine draws them with a north angle of 0.
struct FaceView {
  float pitch, yaw;
};
constexpr FaceView kFaces[6] = {{0.0f, 0.0f},      {0.0f, 1.570796f}, {0.0f, 3.141592f},
                                {0.0f, 4.712388f}, {1.570796f, 0.0f}, {-1.570796f, 0.0f}};

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

int32_t PresetOf(Sky sky) { return sky == Sky::Cloudy2 ? engine::BackgroundSimulation_Cloudy2 : engine::BackgroundSimulation_ClearSky; }

// Tokyo, a winter afternoon.
constexpr engine::SunSettings kTokyo{0.0f, 35.68f, 139.69f, 2459945.6, 9.0f};

void StartSky(engine::RaytraceImpl& engine, Sky sky) {
  engine.InitBackground();
  if (sky == Sky::Floor) engine.background().openGLDevice()->SetAtmosphere(nullptr);
  engine.SetBackgroundSimulationType(static_cast<engine::BackgroundSimulationType>(PresetOf(sky)));
  engine.SetBackgroundSettings(kTokyo);
}

void FacesUpdate(benchmark::State& state, Sky sky) {
  engine::RaytraceImpl engine;
  engine::Background& background = engine.background();
  StartSky(engine, sky);
  // The first update also seeds the clouds, which only a preset change does again.
  engine.CreateSimulationBackgroundTexture();
  double faces = 0.0, panorama = 0.0, upload = 0.0;
  for (auto _ : state) {
    // A minute later each time, as a user stepping the clock.
    engine.SetJulianDay(engine.GetJulianDay() + 1.0 / 1440.0);
    background.SetBackgroundBuffer(nullptr, 4096, 2048);
    for (int face = 0; face < 6; ++face) background.SetSkyFace(face, nullptr);
    Clock::time_point start = Clock::now();
    background.openGLDevice()->MakeContextCurrent();
    engine.UpdateBackgroundTime();
    for (int face = 0; face < 6; ++face) engine.RenderElement(face, kFaces[face].pitch, kFaces[face].yaw);
    background.openGLDevice()->ReleaseContext();
    faces += MsSince(start);
    start = Clock::now();
    background.SetBackgroundBuffer(engine.CreateBackgroundPanoramicImage(), 4096, 2048);
    panorama += MsSince(start);
    start = Clock::now();
    engine.UpdateOsprayBackgroundTexture();
    upload += MsSince(start);
    benchmark::DoNotOptimize(background.backgroundBuffer().get());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["faces_ms"] = faces / n;
  state.counters["panorama_ms"] = panorama / n;
  state.counters["upload_ms"] = upload / n;
}

// Returns once the sky thread has run every job posted so far (its idle work among them).
void WaitForIdleSkyThread() {
  std::promise<void> done;
  engine::SkyThread::Instance().Post([&done] { done.set_value(); });
  done.get_future().wait();
}

// A request on the sky thread, waited for, and handed to the path tracer as a window does.
double Update(engine::RaytraceImpl& engine, bool quick, double& handOver) {
  const Clock::time_point start = Clock::now();
  engine::SkyUpdater& updater = *engine.background().skyUpdater();
  updater.Request(engine.backgroundSimulationType(), engine.sunSettings(), quick);
  updater.WaitForPanorama([] { return false; });
  const double drawn = MsSince(start);
  const Clock::time_point handStart = Clock::now();
  engine.background().TakeSimulatedSky();
  handOver = MsSince(handStart);
  return drawn;
}

void PanoramaUpdate(benchmark::State& state, Sky sky) {
  engine::RaytraceImpl engine;
  StartSky(engine, sky);
  double unused = 0.0;
  // Seeds the clouds and builds the kit's programs, which only a window's first sky pays; the
  // sky thread then prepares the other presets' clouds.
  Update(engine, false, unused);
  WaitForIdleSkyThread();
  double quick = 0.0, draw = 0.0, handOver = 0.0, total = 0.0;
  for (auto _ : state) {
    engine.SetJulianDay(engine.GetJulianDay() + 1.0 / 1440.0);
    double quickHandOver = 0.0, fullHandOver = 0.0;
    // The quick look alone: its request is replaced before the full panorama is drawn.
    quick += Update(engine, true, quickHandOver);
    engine.SetJulianDay(engine.GetJulianDay() + 1.0 / 1440.0);
    const double drawn = Update(engine, false, fullHandOver);
    draw += drawn;
    handOver += fullHandOver;
    total += drawn + fullHandOver;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["quick_look_ms"] = quick / n;
  state.counters["draw_ms"] = draw / n;
  state.counters["hand_over_ms"] = handOver / n;
  state.counters["update_ms"] = total / n;
}

// The request's next panorama, taken and handed over; milliseconds from `start`.
double NextPanorama(engine::RaytraceImpl& engine, Clock::time_point start) {
  engine.background().skyUpdater()->WaitForPanorama([] { return false; });
  engine.background().TakeSimulatedSky();
  return MsSince(start);
}

void PresetChange(benchmark::State& state) {
  engine::RaytraceImpl engine;
  StartSky(engine, Sky::ClearSky);
  double unused = 0.0;
  Update(engine, false, unused);
  engine::SkyUpdater& updater = *engine.background().skyUpdater();
  double quick = 0.0, full = 0.0;
  for (auto _ : state) {
    WaitForIdleSkyThread();
    const Clock::time_point start = Clock::now();
    updater.Request(engine::BackgroundSimulation_Cloudy2, engine.sunSettings(), true);
    quick += NextPanorama(engine, start);
    full += NextPanorama(engine, start);
    // Back to the clear sky, untimed, for the next change.
    state.PauseTiming();
    updater.Request(engine::BackgroundSimulation_ClearSky, engine.sunSettings(), false);
    NextPanorama(engine, start);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["quick_look_ms"] = quick / n;
  state.counters["full_ms"] = full / n;
}

}  // namespace

BENCHMARK_CAPTURE(FacesUpdate, Floor, Sky::Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FacesUpdate, ClearSky, Sky::ClearSky)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FacesUpdate, Cloudy2, Sky::Cloudy2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PanoramaUpdate, Floor, Sky::Floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PanoramaUpdate, ClearSky, Sky::ClearSky)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PanoramaUpdate, Cloudy2, Sky::Cloudy2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PresetChange)->Unit(benchmark::kMillisecond)->Iterations(5);
