// The visibility guide: at each pixel's first hit, the share of the sampled direct light that
// its shadow rays let through. A floor under a sun reads 1 in the open, 0 under an opaque sheet
// and what a pane passes under the pane; a sheet over half the floor leaves a sharp edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr float kPi = 3.14159265f;

OSPMaterial newThinPane(float transmission) {
  OSPMaterial m = ospNewMaterial("principled");
  ospSetVec3f(m, "baseColor", 0, 0, 0);
  ospSetVec3f(m, "transmissionColor", 1, 1, 1);
  ospSetFloat(m, "transmission", transmission);
  ospSetBool(m, "thin", true);
  ospCommit(m);
  return m;
}

// A horizontal sheet above the camera from world x = xMin to 100, covering the floor's view in
// depth (the camera shows world x > 0 in the image's left half).
OSPGeometry newSheet(float xMin) {
  const float y = 3.f;
  return newQuad({{{xMin, y, -100}, {xMin, y, 100}, {100, y, 100}, {100, y, -100}}}, {0, 1, 0});
}

}  // namespace

TEST(VisibilityGuide, ReadsTheShareOfTheSunThatReachesTheFirstHit) {
  Handle sun(newDistantFromAbove(kPi, 0.53f));
  Handle opaque(newDiffuse(0.5f, 0.5f, 0.5f));
  Handle halfClear(newThinPane(0.5f));
  Handle whole(newSheet(-100.f)), xPositiveHalf(newSheet(0.f));
  struct Case {
    const char* name;
    OSPGeometry sheet;
    OSPMaterial material;
    float left, right;  // expected visibility on either side of the view's centre column
  };
  const Case cases[] = {
      {"open floor", nullptr, nullptr, 1.f, 1.f},
      {"under an opaque sheet", whole, opaque, 0.f, 0.f},
      {"under a pane of half transmission", whole, halfClear, 0.5f, 0.5f},
      {"opaque sheet over half the floor", xPositiveHalf, opaque, 0.f, 1.f},
  };
  for (const Case& c : cases) {
    std::vector<Handle> instances;
    std::vector<OSPInstance> raw;
    if (c.sheet) {
      instances.emplace_back(newInstance(c.sheet, c.material));
      raw.push_back(instances.back());
    }
    FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VISIBILITY, raw);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
    const float* visibility = scene.map(OSP_FB_VISIBILITY);
    ASSERT_NE(visibility, nullptr);
    const int n = FloorScene::kSize, centre = n / 2;
    for (int y = 0; y < n; ++y) {
      // Columns next to the centre may see the half sheet's edge through the pixel filter.
      for (int x = 0; x < n; ++x) {
        if (std::abs(x - centre) <= 1) continue;
        const float expected = x < centre ? c.left : c.right;
        EXPECT_NEAR(visibility[y * n + x], expected, 0.02f) << c.name << " at " << x << ", " << y;
      }
    }
  }
}

TEST(VisibilityGuide, IsAbsentUnlessAsked) {
  Handle sun(newDistantFromAbove(kPi, 0.53f));
  FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 1);
  EXPECT_EQ(scene.map(OSP_FB_VISIBILITY), nullptr);
}
