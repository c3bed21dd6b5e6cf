// Frames per second shown while the user drags in a 1280 x 720 view: the engine in fast mode
// at a third of the view size, a ~200k-triangle model, and a new camera queued 60 times a
// second by the view's own navigation step (a right-button look drag), as the input timer
// would. Every pass in fast mode is shown, so shown frames per second is what the user sees.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/view/NavigationStep.h"
#include "engine/RaytraceImpl.h"

namespace {

constexpr int kRings = 16, kSegments = 16;  // 480 triangles per ball
constexpr int kBalls = 420;                  // 201,600 triangles
constexpr int kBallsPerRow = 21;
constexpr double kViewWidth = 1280, kViewHeight = 720;
constexpr uint32_t kPreviewWidth = static_cast<uint32_t>(kViewWidth / engine::kPreviewSizeDivisor);
constexpr uint32_t kPreviewHeight = static_cast<uint32_t>(kViewHeight / engine::kPreviewSizeDivisor);
constexpr double kDragSeconds = 4.0;

struct Ball {
  std::vector<float> vertices;  // position, normal, two uv pairs
  std::vector<uint32_t> faces;  // three indices, material, host word
};

// A UV sphere of radius 20 in: a closed, curved mesh so every pass does real shading work.
Ball MakeBall() {
  Ball ball;
  constexpr float radius = 20.0f;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float theta = static_cast<float>(M_PI) * static_cast<float>(ring) / kRings;
    for (int segment = 0; segment <= kSegments; ++segment) {
      const float phi = 2.0f * static_cast<float>(M_PI) * static_cast<float>(segment) / kSegments;
      const float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = std::cos(theta);
      ball.vertices.insert(ball.vertices.end(), {radius * nx, radius * ny, radius * nz, nx, ny, nz, 0, 0, 0, 0});
    }
  }
  const auto at = [](int ring, int segment) { return static_cast<uint32_t>(ring * (kSegments + 1) + segment); };
  for (int ring = 0; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const uint32_t a = at(ring, segment), b = at(ring, segment + 1), c = at(ring + 1, segment),
                     d = at(ring + 1, segment + 1);
      if (ring != 0) ball.faces.insert(ball.faces.end(), {a, c, b, 0, 0});
      if (ring != kRings - 1) ball.faces.insert(ball.faces.end(), {b, c, d, 0, 0});
    }
  }
  return ball;
}

// Each ball is its own mesh (no instancing shortcut), on a grid in front of the camera.
void BuildModel(engine::RaytraceImpl& engine) {
  const float white[3] = {0.8f, 0.8f, 0.8f};
  engine.AppendMaterial(-1, "white", white, white, white, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false, "", 1);
  const Ball ball = MakeBall();
  const int vertexCount = static_cast<int>(ball.vertices.size() / 10);
  const int faceCount = static_cast<int>(ball.faces.size() / 5);
  for (int index = 0; index < kBalls; ++index) {
    const float x = -300.0f - 60.0f * static_cast<float>(index / kBallsPerRow);
    const float y = -600.0f + 60.0f * static_cast<float>(index % kBallsPerRow);
    const float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    engine.StartMesh(placement, static_cast<uint64_t>(index + 1));
    engine.AppendFaces(vertexCount, ball.vertices.data(), faceCount, ball.faces.data());
    engine.EndMesh();
  }
  const float position[3] = {0, 0, 150}, direction[3] = {-1, 0, -0.2f}, up[3] = {0, 0, 1}, target[3] = {-500, 0, 50};
  engine.SetCamera(position, direction, up, 0.8f, target, false, 0, 1);
}

struct ShownFrames {
  std::atomic<int64_t> count{0};
  static void OnFrame(void* context, bool) { static_cast<ShownFrames*>(context)->count.fetch_add(1); }
};

void IgnoreProgress(void*, float) {}
void IgnoreMessage(void*, const wchar_t*) {}

void BM_FastPreviewWhileDragging(benchmark::State& state) {
  engine::RaytraceImpl engine;
  ShownFrames frames;
  engine.SetCallbacks({ShownFrames::OnFrame, &frames, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
  BuildModel(engine);
  // What a mouse press does: a third of the view, fast mode.
  engine.SetImageSize(kPreviewWidth, kPreviewHeight);
  engine.StartFastRendering();
  // A reload's preparation: the sky has its own benchmark and would only add start-up time.
  engine.PrepareRendering(true);
  engine.StartRenderingLoop();

  view::NavigationInput input;
  input.pressedButtons = view::MouseButton_Right;
  input.viewSize = {kViewWidth, kViewHeight};
  view::PressAnchor anchor;
  anchor.mouseStart = anchor.mouseLast = {640, 360};
  constexpr auto kTick = std::chrono::microseconds(16667);

  for (auto _ : state) {
    // Warm up until frames flow, so the BVH build is not counted.
    while (frames.count.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t before = frames.count.load();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    int steps = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kDragSeconds)) {
      // Sway left and right by two pixels a tick: every tick turns the camera.
      input.pointer = {anchor.mouseLast.x + ((steps / 60) % 2 == 0 ? 2.0 : -2.0), 360};
      const view::NavigationStep step =
          view::ComputeNavigationStep(input, anchor, engine.queuedCamera(), 1.0 / 60, 1.0, 0);
      anchor.mouseLast = input.pointer;
      if (step.camera) {
        const engine::Camera& c = *step.camera;
        engine.SetCamera(c.position, c.direction, c.up, c.fov, c.target, c.dof, c.apertureRadius, c.focusDistance);
      }
      ++steps;
      next += kTick;
      std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["shown_fps"] = static_cast<double>(frames.count.load() - before) / seconds;
    state.counters["camera_changes_per_s"] = steps / seconds;
  }
  engine.QuitRenderingLoop();
  state.counters["triangles"] = kBalls * (2 * kRings - 2) * kSegments;
  state.counters["preview_width"] = kPreviewWidth;
  state.counters["preview_height"] = kPreviewHeight;
  state.counters["threads"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_FastPreviewWhileDragging)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
