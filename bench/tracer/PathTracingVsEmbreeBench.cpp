// Path-traced samples per second of this tracer against the "pathtracer" program of Debian's
// embree-tools (Embree's own tutorial renderer), side by side in one run on the same OBJ model
// at the same resolution, samples per pixel and maximum path length, with a sun and an even sky
// over grey diffuse surfaces.
//
// The model is written to a temporary OBJ file that both renderers read. Embree's program is
// run twice, with 1 and with 1 + spp samples per pixel, and only the difference in wall time
// is counted, so that its model loading and BVH build drop out; this tracer's frames are timed
// after a first frame has built everything.
//
// On a shared machine wall time depends on what else runs, so the rates are also given per CPU
// second (this process's own CPU time for the tracer, the child's for Embree's program), and
// --repeat=N alternates the two renderers N times and prints the median ratios, so that a
// change in load during the run weighs on both sides alike.
//
// Usage: tracer_pathtracing_bench [--size=W,H] [--spp=N] [--depth=N] [--model=file.obj]
//                                 [--repeat=N] [--tracer-only]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tracer/osp.h"
#include "tracer/testkit/TestScene.h"

namespace {

struct Options {
  int width = 640, height = 480, spp = 64, depth = 4, repeat = 1;
  bool tracerOnly = false;  // for profiling this tracer alone (perf stat, perf record)
  std::string model;
};

struct Mesh {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
};

void addSphere(Mesh& m, float cx, float cy, float cz, float r, int segments) {
  const uint32_t base = uint32_t(m.positions.size() / 3);
  const int rings = segments / 2;
  for (int i = 0; i <= rings; ++i) {
    const float theta = 3.14159265f * float(i) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi = 6.2831853f * float(s) / float(segments);
      m.positions.insert(m.positions.end(),
                         {cx + r * std::sin(theta) * std::cos(phi), cy + r * std::cos(theta),
                          cz - r * std::sin(theta) * std::sin(phi)});
    }
  }
  for (int i = 0; i < rings; ++i) {
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = base + uint32_t(i * (segments + 1) + s), b = a + uint32_t(segments + 1);
      m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  }
}

// A tessellated ground with 25 spheres on it, about 100,000 triangles.
Mesh makeScene() {
  Mesh m;
  const int n = 50;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      m.positions.insert(m.positions.end(), {-10.f + 20.f * float(i) / n, 0.f, 10.f - 20.f * float(j) / n});
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const uint32_t a = uint32_t(j * (n + 1) + i);
      m.indices.insert(m.indices.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
    }
  }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) addSphere(m, -6.f + 3.f * float(i), 1.f, -6.f + 3.f * float(j), 1.f, 64);
  return m;
}

void writeObj(const Mesh& m, const std::string& path) {
  std::ofstream out(path);
  for (size_t i = 0; i < m.positions.size(); i += 3)
    out << "v " << m.positions[i] << ' ' << m.positions[i + 1] << ' ' << m.positions[i + 2] << '\n';
  for (size_t i = 0; i < m.indices.size(); i += 3)
    out << "f " << m.indices[i] + 1 << ' ' << m.indices[i + 1] + 1 << ' ' << m.indices[i + 2] + 1 << '\n';
}

// Vertices and triangles of an OBJ file (faces fanned into triangles; other records ignored).
Mesh readObj(const std::string& path) {
  Mesh m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "v") {
      float x = 0, y = 0, z = 0;
      s >> x >> y >> z;
      m.positions.insert(m.positions.end(), {x, y, z});
    } else if (tag == "f") {
      std::vector<uint32_t> face;
      std::string corner;
      while (s >> corner) {
        const long index = std::strtol(corner.c_str(), nullptr, 10);
        const long count = long(m.positions.size() / 3);
        const long resolved = index < 0 ? count + index : index - 1;
        if (resolved >= 0 && resolved < count) face.push_back(uint32_t(resolved));
      }
      for (size_t k = 2; k < face.size(); ++k)
        m.indices.insert(m.indices.end(), {face[0], face[k - 1], face[k]});
    }
  }
  return m;
}

constexpr float kEye[3] = {0.f, 8.f, 14.f}, kLookAt[3] = {0.f, 0.f, 0.f}, kFovy = 50.f;
constexpr float kSunDirection[3] = {-1.f, -1.f, -1.f}, kSunIrradiance = 3.f, kSunDiameter = 0.5f;
constexpr float kSky = 0.5f;

// Wall and CPU seconds of a stretch of work.
struct Seconds {
  double wall = 0, cpu = 0;
};

double wallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double processCpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
double childrenCpuNow() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

OSPData sharedData(const void* data, OSPDataType type, uint64_t n) {
  return ospNewSharedData(data, type, n, 0, 1, 0, 1, 0);
}

// Time this tracer takes for o.spp samples per pixel.
Seconds tracerTime(const Mesh& m, const Options& o) {
  OSPGeometry mesh = ospNewGeometry("mesh");
  OSPData positions = sharedData(m.positions.data(), OSP_VEC3F, m.positions.size() / 3);
  OSPData indices = sharedData(m.indices.data(), OSP_VEC3UI, m.indices.size() / 3);
  ospSetObject(mesh, "vertex.position", positions);
  ospSetObject(mesh, "index", indices);
  ospCommit(mesh);
  OSPMaterial grey = tracer_test::newDiffuse(0.8f, 0.8f, 0.8f);
  OSPInstance instance = tracer_test::newInstance(mesh, grey);

  OSPLight sun = ospNewLight("distant");
  ospSetVec3f(sun, "direction", kSunDirection[0], kSunDirection[1], kSunDirection[2]);
  ospSetFloat(sun, "intensity", kSunIrradiance);
  ospSetFloat(sun, "angularDiameter", kSunDiameter);
  ospCommit(sun);
  const float skyTexels[8] = {kSky, kSky, kSky, 1.f, kSky, kSky, kSky, 1.f};
  OSPTexture skyMap = ospNewTexture("texture2d");
  ospSetUInt(skyMap, "format", OSP_TEXTURE_RGBA32F);
  OSPData skyData = ospNewSharedData(skyTexels, OSP_VEC4F, 2, 0, 1, 0, 1, 0);
  ospSetObject(skyMap, "data", skyData);
  ospCommit(skyMap);
  OSPLight sky = ospNewLight("hdri");
  ospSetObject(sky, "map", skyMap);
  ospCommit(sky);

  OSPWorld world = ospNewWorld();
  ospSetObjectAsData(world, "instance", OSP_INSTANCE, instance);
  OSPLight lights[2] = {sun, sky};
  OSPData lightList = ospNewSharedData(lights, OSP_LIGHT, 2, 0, 1, 0, 1, 0);
  ospSetObject(world, "light", lightList);
  ospCommit(world);

  OSPCamera camera = ospNewCamera("perspective");
  ospSetVec3f(camera, "position", kEye[0], kEye[1], kEye[2]);
  ospSetVec3f(camera, "direction", kLookAt[0] - kEye[0], kLookAt[1] - kEye[1], kLookAt[2] - kEye[2]);
  ospSetVec3f(camera, "up", 0, 1, 0);
  ospSetFloat(camera, "fovy", kFovy);
  ospSetFloat(camera, "aspect", float(o.width) / float(o.height));
  ospCommit(camera);
  OSPRenderer renderer = ospNewRenderer("pathtracer");
  // Embree's tutorial samples every light at every vertex and never stops a path early.
  ospSetInt(renderer, "maxPathLength", o.depth);
  ospSetInt(renderer, "roulettePathLength", o.depth);
  ospSetInt(renderer, "lightSamples", -1);
  ospSetUInt(renderer, "pixelFilter", 1);
  ospCommit(renderer);
  OSPFrameBuffer fb = ospNewFrameBuffer(o.width, o.height, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM);

  ospRenderFrameBlocking(fb, renderer, camera, world);  // builds what the first frame needs
  const double wall = wallNow(), cpu = processCpuNow();
  for (int i = 0; i < o.spp; ++i) ospRenderFrameBlocking(fb, renderer, camera, world);
  const Seconds spent{wallNow() - wall, processCpuNow() - cpu};

  for (OSPObject object : std::initializer_list<OSPObject>{
           fb, renderer, camera, world, lightList, sky, skyData, skyMap, sun, instance, grey,
           mesh, indices, positions})
    ospRelease(object);
  return spent;
}

// Time of one run of Embree's program; negative when it cannot be run.
Seconds embreeRunTime(const Options& o, int spp) {
  char command[1024];
  std::snprintf(command, sizeof command,
                "pathtracer -i '%s' --size %d %d --spp %d --max-path-length %d "
                "--vp %g %g %g --vi %g %g %g --vu 0 1 0 --fov %g "
                "--distantlight %g %g %g %g %g %g %g --ambientlight %g %g %g "
                "-o '%s' > /dev/null 2>&1",
                o.model.c_str(), o.width, o.height, spp, o.depth, kEye[0], kEye[1], kEye[2],
                kLookAt[0], kLookAt[1], kLookAt[2], kFovy, kSunDirection[0], kSunDirection[1],
                kSunDirection[2], kSunIrradiance, kSunIrradiance, kSunIrradiance, kSunDiameter,
                kSky, kSky, kSky, (o.model + ".ppm").c_str());
  const double wall = wallNow(), cpu = childrenCpuNow();
  if (std::system(command) != 0) return {-1.0, -1.0};
  return {wallNow() - wall, childrenCpuNow() - cpu};
}

// Time Embree's program takes for o.spp samples per pixel beyond its set-up; negative when it
// cannot be run.
Seconds embreeTime(const Options& o) {
  const Seconds once = embreeRunTime(o, 1), full = embreeRunTime(o, 1 + o.spp);
  std::remove((o.model + ".ppm").c_str());
  if (once.wall < 0.0 || full.wall < 0.0 || full.wall <= once.wall) return {-1.0, -1.0};
  return {full.wall - once.wall, full.cpu - once.cpu};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--size=", 0) == 0) std::sscanf(a.c_str() + 7, "%d,%d", &o.width, &o.height);
    else if (a.rfind("--spp=", 0) == 0) o.spp = std::atoi(a.c_str() + 6);
    else if (a.rfind("--depth=", 0) == 0) o.depth = std::atoi(a.c_str() + 8);
    else if (a.rfind("--model=", 0) == 0) o.model = a.substr(8);
    else if (a.rfind("--repeat=", 0) == 0) o.repeat = std::atoi(a.c_str() + 9);
    else if (a == "--tracer-only") o.tracerOnly = true;
  }
  o.width = std::clamp(o.width, 16, 8192);
  o.height = std::clamp(o.height, 16, 8192);
  o.spp = std::clamp(o.spp, 1, 100000);
  o.depth = std::clamp(o.depth, 1, 64);
  o.repeat = std::clamp(o.repeat, 1, 100);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  const bool generated = o.model.empty();
  if (generated) {
    o.model = "/tmp/tracer_pathtracing_bench_" + std::to_string(::getpid()) + ".obj";
    writeObj(makeScene(), o.model);
  }
  const Mesh mesh = readObj(o.model);
  if (mesh.indices.empty()) {
    std::fprintf(stderr, "no triangles in %s\n", o.model.c_str());
    return 1;
  }
  ospInit(nullptr, nullptr);
  std::printf("model %s: %zu triangles, %dx%d, %d spp, max path length %d\n", o.model.c_str(),
              mesh.indices.size() / 3, o.width, o.height, o.spp, o.depth);
  const double samples = double(o.spp) * o.width * o.height;
  std::vector<double> wallRatios, cpuRatios;
  for (int run = 0; run < o.repeat; ++run) {
    const Seconds ours = tracerTime(mesh, o);
    std::printf("tracer:             %8.2f M samples/s  %8.2f M samples per CPU s\n",
                samples / ours.wall * 1e-6, samples / ours.cpu * 1e-6);
    if (o.tracerOnly) continue;
    const Seconds theirs = embreeTime(o);
    if (theirs.wall < 0.0) {
      std::printf("embree pathtracer:  not run (is embree-tools installed?)\n");
      break;
    }
    std::printf("embree pathtracer:  %8.2f M samples/s  %8.2f M samples per CPU s\n",
                samples / theirs.wall * 1e-6, samples / theirs.cpu * 1e-6);
    wallRatios.push_back(theirs.wall / ours.wall);
    cpuRatios.push_back(theirs.cpu / ours.cpu);
    std::printf("ratio tracer/embree: %.2f by wall time, %.2f by CPU time\n", wallRatios.back(),
                cpuRatios.back());
  }
  if (wallRatios.size() > 1) {
    std::printf("median of %zu runs: %.2f by wall time, %.2f by CPU time\n", wallRatios.size(),
                median(wallRatios), median(cpuRatios));
  }
  std::printf("goal: ratio >= 1.0 by wall time, >= 1.2 by CPU time\n");
  ospShutdown();
  if (generated) std::remove(o.model.c_str());
  return 0;
}
