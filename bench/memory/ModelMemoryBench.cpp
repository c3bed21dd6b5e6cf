// Resident memory and start-up time of a large model sent through the link. A host client in
// a child process sends a generated terrain of about two million triangles to the application
// core in this process (server object, controller, engine; a fake window, no toolkit), which
// renders it. Reported, from one run each of a two-triangle model and the large one in fresh
// processes: resident memory per triangle (the large model's growth minus the small one's,
// which holds the frame buffers, the sky and the libraries), the peak, the time from the
// client's first call to the first frame shown, and the parts the memory is held against:
// the engine's copy, one path-tracer copy and Embree's BVH.
//
//   model_memory_bench                 both runs and the summary
//   model_memory_bench --measure N     one run with about N triangles, one line of figures
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "hostlink/HXProtocols.h"
#include "HeadlessApp.h"
#include "MemoryParts.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/ModelSender.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMeshes = 8;
constexpr PixelSize kViewSize{960, 540};
const char* const kGuid = "memory-model";

// Rolling hills in `kMeshes` square tiles, four to a row, each one mesh with one placement.
hostclient::HostModel Terrain(size_t triangles) {
  hostclient::HostModel model = hostclient::sampleScene();
  model.meshes.clear();
  const int side = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2 / kMeshes)) + 1);
  constexpr float kSpacing = 10.0f;  // inches
  for (int strip = 0; strip < kMeshes; ++strip) {
    hostclient::HostMesh mesh;
    mesh.vertices.reserve(size_t(side) * side * 10);
    for (int row = 0; row < side; ++row)
      for (int column = 0; column < side; ++column) {
        const float x = ((strip % 4) * (side - 1) + column) * kSpacing;
        const float y = ((strip / 4) * (side - 1) + row) * kSpacing;
        const float z = 60.0f * std::sin(x / 400.0f) * std::cos(y / 530.0f);
        mesh.vertices.insert(mesh.vertices.end(), {x, y, z, 0, 0, 1, x / 100, y / 100, 0, 0});
      }
    for (uint32_t row = 0; row + 1 < uint32_t(side); ++row)
      for (uint32_t column = 0; column + 1 < uint32_t(side); ++column) {
        const uint32_t a = row * side + column, b = a + 1, c = a + side, d = c + 1;
        mesh.faces.insert(mesh.faces.end(), {a, b, d, 0, 0, a, d, c, 0, 0});
      }
    mesh.placements.push_back({hostclient::identityTransform(), uint64_t(strip + 1)});
    model.meshes.push_back(std::move(mesh));
  }
  // Looking over the whole terrain from beyond its near edge.
  const float tile = (side - 1) * kSpacing;
  model.camera.eye = HXSIVector3Make(2 * tile, -1.5f * tile, 1.2f * tile);
  model.camera.target = HXSIVector3Make(2 * tile, tile, 0);
  model.camera.direction = HXSIVector3Make(0, 2.5f * tile, -1.2f * tile);
  return model;
}

// "VmRSS" or "VmHWM" of this process, bytes.
size_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

int64_t Nanoseconds(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The host's side: generates the model, waits for the application, then sends it and answers
// call-backs until the application goes. Writes the time of its first call to `started`.
[[noreturn]] void RunClient(size_t triangles, const fs::path& folder, int ready, int started) {
  const hostclient::HostModel model = Terrain(triangles);
  char go = 0;
  if (read(ready, &go, 1) != 1) _exit(1);
  platform::PlainMainLoop loop;
  hostclient::SettingsStore store(folder / "store");
  hostlink::ServiceOptions options;
  options.directory = folder / "service";
  auto connection = hostlink::connectToService(hostlink::HXServiceName(getuid()), options);
  connection->attach(loop);
  hostclient::HXServerProxy server(connection->rootProxy());
  hostclient::HostClient client(store, [] {});
  client.setCurrentView(model.camera, model.sun);
  const hostlink::ObjectRef self = connection->exportObject(client.object());
  const int64_t start = Nanoseconds(Clock::now());
  if (write(started, &start, sizeof start) != sizeof start) _exit(1);
  if (server.initRendererForClient(kGuid, self, hostlink::kHXProtocolVersion) != hostlink::kHXHandshakeAccepted)
    _exit(1);
  hostclient::sendModel(server, kGuid, model, false);
  while (connection->isValid() && !client.appClosed()) loop.servePending(0.2);
  _exit(0);
}

int Measure(size_t triangles) {
  char pattern[] = "/tmp/ostrel-memory-bench-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  fs::create_directory(folder / "service", folder);
  fs::permissions(folder / "service", fs::perms::owner_all);
  int ready[2], started[2];
  if (pipe(ready) != 0 || pipe(started) != 0) return 1;
  // Before any thread of this process exists.
  const pid_t child = fork();
  if (child == 0) RunClient(triangles, folder, ready[0], started[1]);

  benchapp::HeadlessApp headless("ostrel-memory-bench");
  {
    benchapp::CountingWindow* window = nullptr;
    HalvixController* controller = nullptr;
    ModelWindowServices services =
        headless.services(kViewSize, [&](HalvixController& made, benchapp::CountingWindow& view) {
          controller = &made;
          window = &view;
          // The sky has its own benchmark; a small one keeps its share of the start short.
          made.renderer().renderer()->SetSkyFaceSize(64, 64);
        });
    AppDelegate app(headless.defaults(), services, {});
    hostlink::ServiceOptions options;
    options.directory = folder / "service";
    app.applicationDidFinishLaunching(headless.loop, options);

    const size_t residentBefore = StatusBytes("VmRSS");
    if (write(ready[1], "g", 1) != 1) return 1;
    const auto limit = Clock::now() + std::chrono::minutes(10);
    while ((!window || window->shown == 0) && Clock::now() < limit) headless.loop.servePending(0.005);
    const int64_t firstFrame = Nanoseconds(Clock::now());
    // Resident memory once the window renders at its full size under its full sky: the first
    // look comes before either, so memory read then depends on how far the sky has got, which
    // the small and the large model reach at different times.
    while (window && window->shownFullSize == 0 && Clock::now() < limit) headless.loop.servePending(0.005);
    const size_t residentAfter = StatusBytes("VmRSS");
    const size_t peak = StatusBytes("VmHWM");
    int64_t start = 0;
    if (!window || window->shown == 0 || read(started[0], &start, sizeof start) != sizeof start) return 1;

    engine::Scene& scene = controller->renderer().renderer()->scene();
    size_t sceneTriangles = 0;
    for (const auto& mesh : scene.meshes) sceneTriangles += static_cast<size_t>(mesh->triangleCount);
    const MemoryParts parts = MeasureParts(scene);
    std::printf("triangles=%zu resident_before=%zu resident_after=%zu peak=%zu seconds=%.3f engine=%zu tracer=%zu bvh=%zu\n",
                sceneTriangles, residentBefore, residentAfter, peak, double(firstFrame - start) * 1e-9,
                parts.engineCopy, parts.tracerCopy, parts.embreeBvh);
  }
  waitpid(child, nullptr, 0);
  fs::remove_all(folder);
  return 0;
}

std::map<std::string, double> RunMeasurement(size_t triangles) {
  // Through the shell, where /proc/self/exe would be the shell itself.
  const std::string command = fs::read_symlink("/proc/self/exe").string() + " --measure " + std::to_string(triangles);
  std::map<std::string, double> figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    for (std::string field; fields >> field;)
      if (const auto equals = field.find('='); equals != std::string::npos)
        figures[field.substr(0, equals)] = std::stod(field.substr(equals + 1));
  }
  pclose(pipe);
  return figures;
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

int Summary() {
  const std::string loadBefore = LoadAverage();
  auto small = RunMeasurement(2);
  auto large = RunMeasurement(2'000'000);
  if (small.empty() || large.empty()) {
    std::fprintf(stderr, "a measurement failed\n");
    return 1;
  }
  const double triangles = large["triangles"] - small["triangles"];
  const auto growth = [](std::map<std::string, double>& run) { return run["resident_after"] - run["resident_before"]; };
  const double perTriangle = (growth(large) - growth(small)) / triangles;
  const double parts = (large["engine"] + large["tracer"] + large["bvh"]) / triangles;
  std::printf("load average (1, 5, 15 min): %s before, %s after (shared machine: timings are noisy)\n",
              loadBefore.c_str(), LoadAverage().c_str());
  std::printf("model: %.0f triangles in %d meshes, view %ux%u\n", large["triangles"], kMeshes, kViewSize.width,
              kViewSize.height);
  std::printf("first call to first frame: %.3f s (two-triangle model: %.3f s)\n", large["seconds"], small["seconds"]);
  std::printf("resident growth: %.1f MB (two-triangle model: %.1f MB); peak %.1f MB\n", growth(large) / 1e6,
              growth(small) / 1e6, large["peak"] / 1e6);
  std::printf("resident per triangle: %.1f bytes\n", perTriangle);
  std::printf("parts per triangle: engine copy %.1f + tracer copy %.1f + Embree BVH %.1f = %.1f bytes\n",
              large["engine"] / triangles, large["tracer"] / triangles, large["bvh"] / triangles, parts);
  std::printf("resident / parts: %.2f\n", perTriangle / parts);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(std::stoull(argv[2]));
  return Summary();
}
