// Time from PrepareRendering to the first published image for a generated model of about one
// million triangles in a few thousand instances, beside the time Embree alone needs to build
// the same two-level BVH in the same run. The engine's time covers the export, the BVH build,
// the first pass, its image operations and the 8-bit conversion.
//
// Both sides start fresh, as a user's first preparation does: each timed region runs in a
// process of its own, forked for it from this one (which starts no thread), so neither finds
// pages, heap arenas or caches the other or an earlier iteration left. Each makes its Embree
// device and starts its thread pool before its timing. Besides wall time, each side's process
// CPU time and page faults are counted, as wall times are noisy on a shared machine.
//
// ENGINE_BENCH_PERF_CTL may name perf's control FIFO (`perf record -D -1 --control
// fifo:CTL,ACK`): the engine's timed regions are then the only ones recorded.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/RaytraceImpl.h"

namespace {

constexpr int kMeshes = 2000;
constexpr int kPlacementsPerMesh = 2;
constexpr int kQuadsX = 10, kQuadsY = 25;  // 500 triangles per mesh
constexpr int kVerticesPerMesh = (kQuadsX + 1) * (kQuadsY + 1);
constexpr int kTrianglesPerMesh = 2 * kQuadsX * kQuadsY;
constexpr uint32_t kImageWidth = 320, kImageHeight = 240;

// One bumpy patch per mesh, in the host's layout: 10 floats per vertex, 5 words per face.
struct Patch {
  std::vector<float> vertices;
  std::vector<uint32_t> faces;
};

Patch MakePatch(int seed) {
  Patch patch;
  for (int y = 0; y <= kQuadsY; ++y) {
    for (int x = 0; x <= kQuadsX; ++x) {
      const float height = 3.0f * std::sin(0.7f * static_cast<float>(x + seed)) *
                           std::cos(0.3f * static_cast<float>(y));
      patch.vertices.insert(patch.vertices.end(),
                            {static_cast<float>(x) * 4.0f, static_cast<float>(y) * 4.0f, height, 0,
                             0, 1, 0, 0, 0, 0});
    }
  }
  for (int y = 0; y < kQuadsY; ++y) {
    for (int x = 0; x < kQuadsX; ++x) {
      const uint32_t a = static_cast<uint32_t>(y * (kQuadsX + 1) + x), b = a + 1;
      const uint32_t c = a + kQuadsX + 1, d = c + 1;
      patch.faces.insert(patch.faces.end(), {a, b, d, 0, 0, a, d, c, 0, 0});
    }
  }
  return patch;
}

// Placements on a grid in front of the camera, inches, column-major.
std::array<float, 16> Placement(int index) {
  const float x = 200.0f + 50.0f * static_cast<float>(index % 80);
  const float y = -2000.0f + 50.0f * static_cast<float>(index / 80);
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, -100.0f, 1};
}

void BuildModel(engine::RaytraceImpl& engine, const std::vector<Patch>& patches) {
  const float grey[3] = {0.6f, 0.6f, 0.6f};
  engine.AppendMaterial(-1, "grey", grey, grey, grey, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false,
                        "", 1);
  for (int mesh = 0; mesh < kMeshes; ++mesh) {
    const Patch& patch = patches[static_cast<size_t>(mesh)];
    std::array<float, 16> matrix = Placement(mesh * kPlacementsPerMesh);
    const int32_t index = engine.StartMesh(matrix.data(), static_cast<uint64_t>(mesh) << 8);
    engine.AppendFaces(kVerticesPerMesh, patch.vertices.data(), kTrianglesPerMesh,
                       patch.faces.data());
    engine.EndMesh();
    for (int extra = 1; extra < kPlacementsPerMesh; ++extra) {
      matrix = Placement(mesh * kPlacementsPerMesh + extra);
      engine.InstanciateMesh(index, matrix.data(), (static_cast<uint64_t>(mesh) << 8) + extra);
    }
  }
  const float position[3] = {0, 0, 0}, direction[3] = {1, 0, -0.3f}, up[3] = {0, 0, 1};
  const float target[3] = {1000, 0, -300};
  engine.SetCamera(position, direction, up, 1.0f, target, false, 0, 1);
  engine.SetImageSize(kImageWidth, kImageHeight);
}

struct FirstImageWaiter {
  std::mutex mutex;
  std::condition_variable published;
  bool done = false;

  static void OnFinish(void* context, bool) {
    auto& self = *static_cast<FirstImageWaiter*>(context);
    {
      std::lock_guard<std::mutex> lock(self.mutex);
      self.done = true;
    }
    self.published.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    published.wait(lock, [this] { return done; });
  }
};

// Wall time, process CPU time (every thread) and page faults of one timed region.
struct Cost {
  double wall = 0, cpu = 0, faults = 0;

  Cost& operator+=(const Cost& other) {
    wall += other.wall;
    cpu += other.cpu;
    faults += other.faults;
    return *this;
  }
};

class CostMeter {
 public:
  CostMeter() {
    getrusage(RUSAGE_SELF, &usage_);
    start_ = std::chrono::steady_clock::now();
  }
  Cost Stop() const {
    const auto end = std::chrono::steady_clock::now();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {std::chrono::duration<double>(end - start_).count(),
            CpuSeconds(usage) - CpuSeconds(usage_),
            static_cast<double>(usage.ru_minflt + usage.ru_majflt - usage_.ru_minflt - usage_.ru_majflt)};
  }

 private:
  static double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  rusage usage_{};
  std::chrono::steady_clock::time_point start_;
};

// Turns perf's recording on and off around a region, when the bench runs under perf with a
// control FIFO.
class PerfControl {
 public:
  PerfControl() {
    if (const char* path = std::getenv("ENGINE_BENCH_PERF_CTL")) fifo_ = std::fopen(path, "w");
  }
  ~PerfControl() {
    if (fifo_) std::fclose(fifo_);
  }
  PerfControl(const PerfControl&) = delete;
  PerfControl& operator=(const PerfControl&) = delete;
  void Send(const char* command) {
    if (!fifo_) return;
    std::fputs(command, fifo_);
    std::fflush(fifo_);
  }

 private:
  FILE* fifo_ = nullptr;
};

// Runs `work` in a child process and answers what it measured.
template <typename Work>
Cost InFreshProcess(Work work) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    close(channel[0]);
    const Cost cost = work();
    const bool sent = write(channel[1], &cost, sizeof cost) == sizeof cost;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Cost cost;
  const bool received = read(channel[0], &cost, sizeof cost) == sizeof cost;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the measuring process failed");
  return cost;
}

// Starts every worker of the thread pool, as a running application has them.
void StartThreadPool() {
  const int workers = static_cast<int>(std::thread::hardware_concurrency());
  tbb::parallel_for(0, 4 * workers, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
}

void IgnoreProgress(void*, float) {}
void IgnoreMessage(void*, const wchar_t*) {}

// The same triangles, in the same two levels, built by Embree directly: one BVH per patch
// (built in parallel) and a top level over every placement, on a device of its own.
Cost RawEmbreeBuild(const std::vector<Patch>& patches) {
  RTCDevice device = rtcNewDevice(nullptr);
  StartThreadPool();
  const CostMeter meter;
  std::vector<RTCScene> meshes(kMeshes);
  tbb::parallel_for(0, kMeshes, [&](int mesh) {
    const Patch& patch = patches[static_cast<size_t>(mesh)];
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* positions = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                3 * sizeof(float), kVerticesPerMesh));
    for (int v = 0; v < kVerticesPerMesh; ++v)
      for (int a = 0; a < 3; ++a)
        positions[3 * v + a] = patch.vertices[static_cast<size_t>(10 * v + a)];
    auto* indices = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                3 * sizeof(uint32_t), kTrianglesPerMesh));
    for (int t = 0; t < kTrianglesPerMesh; ++t)
      for (int a = 0; a < 3; ++a) indices[3 * t + a] = patch.faces[static_cast<size_t>(5 * t + a)];
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    meshes[static_cast<size_t>(mesh)] = scene;
  });
  RTCScene top = rtcNewScene(device);
  for (int placement = 0; placement < kMeshes * kPlacementsPerMesh; ++placement) {
    RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(instance,
                                 meshes[static_cast<size_t>(placement / kPlacementsPerMesh)]);
    const std::array<float, 16> matrix = Placement(placement);
    rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, matrix.data());
    rtcCommitGeometry(instance);
    rtcAttachGeometry(top, instance);
    rtcReleaseGeometry(instance);
  }
  rtcCommitScene(top);
  const Cost cost = meter.Stop();
  rtcReleaseScene(top);
  for (RTCScene scene : meshes) rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  return cost;
}

// The engine (and with it the path tracer and its Embree device) is made and the model sent
// before the timing starts.
Cost EngineFirstImage(const std::vector<Patch>& patches, PerfControl& perf) {
  engine::RaytraceImpl engine;
  FirstImageWaiter waiter;
  engine.SetCallbacks({FirstImageWaiter::OnFinish, &waiter, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
  BuildModel(engine, patches);
  StartThreadPool();

  const CostMeter meter;
  perf.Send("enable\n");
  // A reload's preparation: the sky is measured by its own benchmark.
  engine.PrepareRendering(true);
  engine.StartRenderingLoop();
  waiter.Wait();
  perf.Send("disable\n");
  const Cost cost = meter.Stop();
  engine.QuitRenderingLoop();
  return cost;
}

void BM_PrepareToFirstImage(benchmark::State& state) {
  std::vector<Patch> patches;
  for (int mesh = 0; mesh < kMeshes; ++mesh) patches.push_back(MakePatch(mesh));
  PerfControl perf;
  Cost ours, raw;

  for (auto _ : state) {
    const Cost first = InFreshProcess([&] { return EngineFirstImage(patches, perf); });
    raw += InFreshProcess([&] { return RawEmbreeBuild(patches); });
    state.SetIterationTime(first.wall);
    ours += first;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["first_image_s"] = ours.wall / iterations;
  state.counters["raw_embree_build_s"] = raw.wall / iterations;
  state.counters["ratio"] = ours.wall / raw.wall;
  state.counters["first_image_cpu_s"] = ours.cpu / iterations;
  state.counters["raw_embree_cpu_s"] = raw.cpu / iterations;
  state.counters["cpu_ratio"] = ours.cpu / raw.cpu;
  state.counters["first_image_faults"] = ours.faults / iterations;
  state.counters["raw_embree_faults"] = raw.faults / iterations;
  state.counters["triangles"] = kMeshes * kTrianglesPerMesh;
  state.counters["instances"] = kMeshes * kPlacementsPerMesh;
}

BENCHMARK(BM_PrepareToFirstImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
