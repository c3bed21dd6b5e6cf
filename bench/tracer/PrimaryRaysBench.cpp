// Primary-ray throughput of the tracer against raw Embree on the same ~1M-triangle scene and
// the same camera rays. The tracer pass goes through the public API ("primaryOnly" renderer:
// camera rays, first-hit shading, frame buffer writes); the raw pass traces the identical rays
// with rtcIntersect16 over the same 16x16 tiles of 4x4 packets. Prints both rates and the ratio.
// --threads=N bounds the TBB pool (1 compares the per-ray cost on a busy machine); --repeat=N
// alternates the tracer and raw passes N times and prints the median ratios.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tracer/osp.h"
#include "tracer/testkit/TestScene.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Process CPU time, which a busy machine's other load does not inflate the way it does wall time.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs one pass per iteration and records rays per wall second and per CPU second.
template <typename Pass>
void measure(benchmark::State& state, Pass&& pass) {
  const double cpuStart = processCpuSeconds();
  for (auto _ : state) pass();
  const double rays = double(state.iterations()) * kWidth * kHeight;
  state.SetItemsProcessed(int64_t(rays));
  state.counters["rays_per_cpu_s"] = rays / std::max(1e-9, processCpuSeconds() - cpuStart);
}

constexpr int kGrid = 708;  // vertices per side: 2 x 707^2 = 999,698 triangles
constexpr float kFovy = 60.f;
const float kEye[3] = {0.f, 18.f, 55.f};
const float kDirection[3] = {0.f, -0.45f, -1.f};

struct Terrain {
  std::vector<float> positions;  // xyz per vertex
  std::vector<uint32_t> indices;

  Terrain() {
    const float extent = 100.f;
    for (int j = 0; j < kGrid; ++j) {
      for (int i = 0; i < kGrid; ++i) {
        const float x = extent * (float(i) / (kGrid - 1) - 0.5f);
        const float z = extent * (float(j) / (kGrid - 1) - 0.5f);
        positions.insert(positions.end(),
                         {x, 2.f * std::sin(0.3f * x) * std::cos(0.25f * z) + std::sin(x * z * 0.01f), z});
      }
    }
    for (int j = 0; j + 1 < kGrid; ++j) {
      for (int i = 0; i + 1 < kGrid; ++i) {
        const uint32_t a = uint32_t(j * kGrid + i), b = a + 1, c = a + kGrid, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    }
  }
  size_t triangles() const { return indices.size() / 3; }
};

const Terrain& terrain() {
  static const Terrain t;
  return t;
}

void normalize(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; ++k) v[k] /= l;
}

// The pinhole camera the tracer's "perspective" camera implements, for the raw pass.
struct PinholeRays {
  float forward[3], right[3], up[3], du[3], dv[3], corner[3];
  PinholeRays() {
    for (int k = 0; k < 3; ++k) forward[k] = kDirection[k];
    normalize(forward);
    const float upHint[3] = {0, 1, 0};
    right[0] = forward[1] * upHint[2] - forward[2] * upHint[1];
    right[1] = forward[2] * upHint[0] - forward[0] * upHint[2];
    right[2] = forward[0] * upHint[1] - forward[1] * upHint[0];
    normalize(right);
    up[0] = right[1] * forward[2] - right[2] * forward[1];
    up[1] = right[2] * forward[0] - right[0] * forward[2];
    up[2] = right[0] * forward[1] - right[1] * forward[0];
    const float h = 2.f * std::tan(0.5f * kFovy * 3.14159265f / 180.f);
    const float w = h * float(kWidth) / float(kHeight);
    for (int k = 0; k < 3; ++k) {
      du[k] = right[k] * w;
      dv[k] = up[k] * h;
      corner[k] = forward[k] - 0.5f * du[k] - 0.5f * dv[k];
    }
  }
  void direction(int x, int y, float out[3]) const {
    const float sx = (float(x) + 0.5f) / kWidth, sy = (float(y) + 0.5f) / kHeight;
    for (int k = 0; k < 3; ++k) out[k] = corner[k] + du[k] * sx + dv[k] * sy;
    normalize(out);
  }
};

void tracerPrimaryPass(benchmark::State& state) {
  ospInit();
  const Terrain& t = terrain();
  auto copied = [](OSPObject object, const char* name, OSPDataType type, const void* items,
                   uint64_t count) {
    OSPData shared = ospNewSharedData(items, type, count);
    OSPData owned = ospNewData(type, count);
    ospCopyData(shared, owned);
    ospRelease(shared);
    ospSetParam(object, name, OSP_DATA, &owned);
    ospRelease(owned);
  };
  OSPGeometry mesh = ospNewGeometry("mesh");
  copied(mesh, "vertex.position", OSP_VEC3F, t.positions.data(), t.positions.size() / 3);
  copied(mesh, "index", OSP_VEC3UI, t.indices.data(), t.triangles());
  ospCommit(mesh);
  OSPInstance instance = tracer_test::newInstance(mesh, nullptr);
  OSPWorld world = ospNewWorld();
  ospSetObjectAsData(world, "instance", OSP_INSTANCE, instance);
  ospCommit(world);
  OSPCamera camera = ospNewCamera("perspective");
  ospSetVec3f(camera, "position", kEye[0], kEye[1], kEye[2]);
  ospSetVec3f(camera, "direction", kDirection[0], kDirection[1], kDirection[2]);
  ospSetVec3f(camera, "up", 0, 1, 0);
  ospSetFloat(camera, "fovy", kFovy);
  ospSetFloat(camera, "aspect", float(kWidth) / float(kHeight));
  ospCommit(camera);
  OSPRenderer renderer = ospNewRenderer("pathtracer");
  ospSetBool(renderer, "primaryOnly", 1);
  ospSetUInt(renderer, "pixelFilter", 0);
  ospCommit(renderer);
  OSPFrameBuffer fb =
      ospNewFrameBuffer(kWidth, kHeight, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM);

  measure(state, [&] { ospRenderFrameBlocking(fb, renderer, camera, world); });

  for (OSPObject o : {OSPObject(fb), renderer, camera, world, instance, mesh})
    ospRelease(o);
}

// state.range(0) = 1 traces through one instance of the mesh's scene, as the tracer's world
// always does; 0 traces the mesh's scene directly.
void rawEmbreePrimaryPass(benchmark::State& state) {
  const Terrain& t = terrain();
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene meshScene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  std::vector<float> padded = t.positions;
  padded.push_back(0.f);  // Embree reads 16 bytes per vertex
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                             padded.data(), 0, 12, t.positions.size() / 3);
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                             t.indices.data(), 0, 12, t.triangles());
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(meshScene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(meshScene);
  RTCScene scene = meshScene;
  if (state.range(0) == 1) {
    scene = rtcNewScene(device);
    RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(instance, meshScene);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, identity);
    rtcCommitGeometry(instance);
    rtcAttachGeometry(scene, instance);
    rtcReleaseGeometry(instance);
    rtcCommitScene(scene);
  }
  const PinholeRays camera;
  std::vector<float> hitDistance(size_t(kWidth) * kHeight);
  const int tilesX = (kWidth + 15) / 16, tilesY = (kHeight + 15) / 16;

  measure(state, [&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, tilesX * tilesY, 1), [&](const auto& range) {
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
      for (int tile = range.begin(); tile < range.end(); ++tile) {
        for (int block = 0; block < 16; ++block) {
          alignas(64) RTCRayHit16 packet;
          alignas(64) int valid[16];
          int px[16], py[16];
          for (int k = 0; k < 16; ++k) {
            px[k] = (tile % tilesX) * 16 + (block % 4) * 4 + k % 4;
            py[k] = (tile / tilesX) * 16 + (block / 4) * 4 + k / 4;
            valid[k] = px[k] < kWidth && py[k] < kHeight ? -1 : 0;
            float d[3];
            camera.direction(px[k], py[k], d);
            packet.ray.org_x[k] = kEye[0];
            packet.ray.org_y[k] = kEye[1];
            packet.ray.org_z[k] = kEye[2];
            packet.ray.dir_x[k] = d[0];
            packet.ray.dir_y[k] = d[1];
            packet.ray.dir_z[k] = d[2];
            packet.ray.tnear[k] = 0.f;
            packet.ray.tfar[k] = INFINITY;
            packet.ray.time[k] = 0.f;
            packet.ray.mask[k] = UINT32_MAX;
            packet.ray.id[k] = uint32_t(k);
            packet.ray.flags[k] = 0;
            packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
          }
          rtcIntersect16(valid, scene, &context, &packet);
          for (int k = 0; k < 16; ++k)
            if (valid[k]) hitDistance[size_t(py[k]) * kWidth + px[k]] = packet.ray.tfar[k];
        }
      }
    });
    benchmark::DoNotOptimize(hitDistance.data());
  });
  if (scene != meshScene) rtcReleaseScene(scene);
  rtcReleaseScene(meshScene);
  rtcReleaseDevice(device);
}

// Reports as usual and keeps the ray rates to print their ratios at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      for (const char* counter : {"items_per_second", "rays_per_cpu_s"}) {
        const auto it = run.counters.find(counter);
        if (it != run.counters.end()) rates[run.benchmark_name() + ":" + counter] = it->second.value;
      }
    }
  }
  std::map<std::string, double> rates;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  size_t threads = tbb::this_task_arena::max_concurrency();
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--threads=", 0) == 0) threads = std::stoul(a.substr(10));
    if (a.rfind("--repeat=", 0) == 0) repeat = std::clamp(std::atoi(a.c_str() + 9), 1, 100);
  }
  tbb::global_control pool(tbb::global_control::max_allowed_parallelism, std::max<size_t>(1, threads));
  std::printf("threads: %zu\n", std::max<size_t>(1, threads));
  // One round measures the tracer, then raw Embree on the flat scene and through one instance;
  // rounds alternate, so a ratio compares passes run close together on a machine whose load
  // drifts, and the median of the rounds' ratios is the figure to quote.
  const double minTime = repeat > 1 ? 1.5 : 3.0;
  auto round = [](int r) { return "/round:" + std::to_string(r); };
  for (int r = 0; r < repeat; ++r) {
    benchmark::RegisterBenchmark(("tracerPrimaryPass" + round(r)).c_str(), tracerPrimaryPass)
        ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
    for (int variant : {0, 1}) {
      benchmark::RegisterBenchmark(
          ("rawEmbreePrimaryPass/" + std::to_string(variant) + round(r)).c_str(),
          rawEmbreePrimaryPass)
          ->Arg(variant)->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
    }
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter names a run by its name, arguments and settings; find each by its start and
  // round.
  auto rate = [&](const std::string& name, int r, const char* counter) {
    for (const auto& [key, value] : reporter.rates) {
      if (key.rfind(name, 0) == 0 && key.find(round(r) + "/") != std::string::npos &&
          key.size() > std::strlen(counter) && key.compare(key.size() - std::strlen(counter), std::string::npos, counter) == 0)
        return value;
    }
    return 0.0;
  };
  std::printf("scene: %zu triangles, %d x %d camera rays per pass\n", terrain().triangles(),
              kWidth, kHeight);
  for (const char* counter : {"items_per_second", "rays_per_cpu_s"}) {
    std::printf("%s\n", counter[0] == 'i' ? "rays per wall-clock second" : "rays per CPU second");
    std::vector<double> ratios[2];
    for (int r = 0; r < repeat; ++r) {
      const double tracer = rate("tracerPrimaryPass", r, counter);
      std::printf("  tracer primary rays:                     %6.2f M\n", tracer / 1e6);
      for (int variant : {0, 1}) {
        const double raw =
            rate("rawEmbreePrimaryPass/" + std::to_string(variant), r, counter);
        const double ratio = raw > 0 ? tracer / raw : 0.0;
        ratios[variant].push_back(ratio);
        std::printf("  raw Embree rtcIntersect16, %s: %6.2f M  ratio %.2f\n",
                    variant == 0 ? "flat scene  " : "one instance", raw / 1e6, ratio);
      }
    }
    if (repeat > 1) {
      std::printf("  median of %d rounds: ratio %.2f (flat scene), %.2f (one instance)\n", repeat,
                  median(ratios[0]), median(ratios[1]));
    }
  }
  std::printf("goal: ratio >= 0.80 per CPU second\n");
  return 0;
}
