// One full sky update at the real size: six 2048 x 2048 faces drawn and read back, the
// 4096 x 2048 panorama, and its upload to the environment light. The floor is the same
// pipeline with a view that only clears its faces, so the difference is the kit's drawing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/RaytraceImpl.h"
#include "skykit/OpenGLDevice.h"

namespace {

enum class Sky { Floor, ClearSky, Cloudy2 };

// The cube faces as the engine draws them with a north angle of 0.
struct FaceView {
  float pitch, yaw;
};
constexpr FaceView kFaces[6] = {{0.0f, 0.0f},      {0.0f, 1.570796f}, {0.0f, 3.141592f},
                                {0.0f, 4.712388f}, {1.570796f, 0.0f}, {-1.570796f, 0.0f}};

void SkyUpdate(benchmark::State& state, Sky sky) {
  RaytraceImpl engine;
  engine.InitBackground();
  if (sky == Sky::Floor) engine.openGLDevice->SetAtmosphere(nullptr);
  engine.backgroundSimulationType = sky == Sky::Cloudy2 ? BackgroundSimulation_Cloudy2 : BackgroundSimulation_ClearSky;
  // Tokyo, a winter afternoon; the first update also seeds the clouds, which only a preset
  // change does again, so it stays out of the timing.
  engine.sunSettings = {0.0f, 35.68f, 139.69f, 2459945.6, 9.0f};
  engine.CreateSimulationBackgroundTexture();
  engine.appliedBackgroundSimulationType = engine.backgroundSimulationType;
  using Clock = std::chrono::steady_clock;
  auto msSince = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  double faces = 0.0, panorama = 0.0, upload = 0.0;
  for (auto _ : state) {
    // A minute later each time, as a user stepping the clock.
    engine.sunSettings.julianDay += 1.0 / 1440.0;
    // The steps of CreateSimulationBackgroundTexture, timed one by one.
    engine.backgroundBuffer.reset();
    for (auto& face : engine.skyFaces) face.reset();
    Clock::time_point start = Clock::now();
    engine.openGLDevice->MakeContextCurrent();
    engine.UpdateBackgroundTime();
    for (int face = 0; face < 6; ++face) engine.RenderElement(face, kFaces[face].pitch, kFaces[face].yaw);
    engine.openGLDevice->ReleaseContext();
    faces += msSince(start);
    start = Clock::now();
    engine.backgroundBuffer = engine.CreateBackgroundPanoramicImage();
    panorama += msSince(start);
    start = Clock::now();
    engine.UpdateOsprayBackgroundTexture();
    upload += msSince(start);
    benchmark::DoNotOptimize(engine.backgroundBuffer.get());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["faces_ms"] = faces / n;
  state.counters["panorama_ms"] = panorama / n;
  state.counters["upload_ms"] = upload / n;
}

}  // namespace

BENCHMARK_CAPTURE(SkyUpdate, Floor, Sky::Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SkyUpdate, ClearSky, Sky::ClearSky)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SkyUpdate, Cloudy2, Sky::Cloudy2)->Unit(benchmark::kMillisecond)->Iterations(3);
