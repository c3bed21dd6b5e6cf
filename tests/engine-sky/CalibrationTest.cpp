// The sky's brightness against the engine's defaults (physical factor 10, exposure 1, gamma
// 1.8): a small model under the simulated sky must publish a plausibly exposed image, darker at
// dusk than at noon.
#include <gtest/gtest.h>

#include <cstdio>

#include "SkyRender.h"

namespace engine {

namespace {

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
  const RenderedImage image = RenderUnderSky(BuildYard, {preset, month, day, hour, minute}, 48, 36, 16);
  EXPECT_FALSE(image.pixels.empty()) << "rendering finished";
  return image.pixels.empty() ? -1.0 : image.CentreRgb(1.0).mean() / 255.0;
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

}  // namespace engine
