// The sky's brightness against the engine's defaults (physical factor 10, exposure 1, gamma
// 1.8): a small model under the simulated sky must publish a plausibly exposed image, darker at
// dusk than at noon.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"

namespace {

// A flat quad of one material; the host sends per vertex a position, a normal and two uv pairs.
void AddQuad(RaytraceImpl& engine, uint64_t id, const float (&corners)[4][3], const float (&normal)[3]) {
  static constexpr float kPlacement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float vertices[4][10] = {};
  for (int v = 0; v < 4; ++v) {
    std::copy(corners[v], corners[v] + 3, vertices[v]);
    std::copy(normal, normal + 3, vertices[v] + 3);
  }
  // Two triangles, each with its material index and a spare field.
  const uint32_t faces[10] = {0, 1, 2, 0, 0, 0, 2, 3, 0, 0};
  engine.StartMesh(kPlacement, id);
  engine.AppendFaces(4, &vertices[0][0], 2, faces);
  engine.EndMesh();
}

// A grey floor 20 m square (inches, Z up) and a wall facing the camera, seen from above the
// floor looking north-east and a little down, with sky filling the top third of the view.
void BuildYard(RaytraceImpl& engine) {
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  engine.AppendMaterial(-1, "grey", grey, grey, grey, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false, "", 21);
  AddQuad(engine, 1, {{-400, -400, 0}, {400, -400, 0}, {400, 400, 0}, {-400, 400, 0}}, {0, 0, 1});
  AddQuad(engine, 2, {{200, -100, 0}, {200, 100, 0}, {200, 100, 150}, {200, -100, 150}}, {-1, 0, 0});
  const float position[3] = {-300, -50, 80}, direction[3] = {1, 0.3f, -0.2f}, up[3] = {0, 0, 1};
  const float target[3] = {200, 0, 0};
  engine.SetCamera(position, direction, up, 1.0f, target, false, 0, 1);
}

// Mean of the published image's red, green and blue, 0 to 1.
double RenderMean(int preset, int month, int day, int hour, int minute) {
  RaytraceImpl engine;
  std::atomic<bool> finished{false};
  engine.finishCallback = [](void* context, bool done) {
    if (done) static_cast<std::atomic<bool>*>(context)->store(true);
  };
  engine.finishContext = &finished;
  engine.progressCallback = [](void*, float) {};
  engine.messageCallback = [](void*, const wchar_t*) {};
  engine.skyFaceWidth = 64;
  engine.skyFaceHeight = 64;
  BuildYard(engine);
  engine.SetBackgroundSettings({0.0f, 51.4769f, 0.0f, ToJulianDay(2024, month, day, hour, minute, 0, 0.0f), 0.0f});
  engine.SetBackgroundSimulationType(static_cast<BackgroundSimulationType>(preset));
  engine.SetImageSize(48, 36);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 16);
  engine.PrepareRendering(false);
  engine.StartRenderingLoop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double sum = 0.0;
  size_t count = 0;
  Lock_ColorBuffer();
  const PublishedImage image = engine.GetImage();
  for (size_t i = 0; image.pixels && i < size_t{image.width} * image.height; ++i) {
    sum += image.pixels[i * 4] + image.pixels[i * 4 + 1] + image.pixels[i * 4 + 2];
    count += 3;
  }
  Unlock_ColorBuffer();
  engine.QuitRenderingLoop();
  EXPECT_TRUE(finished) << "rendering finished";
  return count ? sum / count / 255.0 : -1.0;
}

}  // namespace

TEST(SkyCalibrationTest, NoonOvercastAndDuskAreExposedPlausibly) {
  // Greenwich at midsummer: noon, noon under Cloudy2, and a few minutes after sunset.
  const double noon = RenderMean(BackgroundSimulation_ClearSky, 6, 21, 12, 0);
  const double overcast = RenderMean(BackgroundSimulation_Cloudy2, 6, 21, 12, 0);
  const double dusk = RenderMean(BackgroundSimulation_ClearSky, 6, 21, 20, 30);
  EXPECT_GT(noon, 0.15);
  EXPECT_LT(noon, 0.85);
  EXPECT_GT(overcast, 0.15);
  EXPECT_LT(overcast, 0.85);
  EXPECT_LT(dusk, 0.7 * noon);
  EXPECT_GT(dusk, 0.0);
  std::printf("published means: noon %.3f, Cloudy2 %.3f, dusk %.3f\n", noon, overcast, dusk);
}
