// Lights against analytic results over a white floor: the spot light's cone and penumbra, the
// distant light's soft shadows, and the background seen where no environment is visible.
#include <gtest/gtest.h>

#include <cmath>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSize = FloorScene::kSize;
constexpr float kHeight = FloorScene::kHeight;

// Angle from straight down at which pixel column x of the middle row sees the floor.
float columnAngle(int x) {
  const float t = std::tan(30.f * kPi / 180.f) * (2.f * (float(x) + 0.5f) / kSize - 1.f);
  return std::atan(std::abs(t)) * 180.f / kPi;
}

float middleRow(const FloorScene& scene, int x) {
  return scene.map(OSP_FB_COLOR)[4 * ((kSize / 2) * kSize + x)];
}

}  // namespace

// A spot at the camera pointing straight down with a cone of 40 degrees and a penumbra of 10:
// the floor is fully lit within 10 degrees of the axis, dark beyond 20, and in between falls
// off without steps.
TEST(LightPhysics, SpotLightFallsOffAcrossItsPenumbra) {
  const float intensity = 2.f, albedo = 0.5f;
  Handle light(ospNewLight("spot"));
  ospSetVec3f(light, "position", 0, kHeight, 0);
  ospSetVec3f(light, "direction", 0, -1, 0);
  ospSetFloat(light, "openingAngle", 40.f);
  ospSetFloat(light, "penumbraAngle", 10.f);
  ospSetFloat(light, "intensity", intensity);
  ospCommit(light);
  FloorScene scene(albedo, {light}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
  float previous = INFINITY;
  for (int x = kSize / 2; x < kSize; ++x) {
    const float angle = columnAngle(x), c = std::cos(angle * kPi / 180.f);
    const float full = albedo / kPi * intensity * c * c * c / (kHeight * kHeight);
    const float L = middleRow(scene, x);
    if (angle < 10.f) {
      EXPECT_NEAR(L, full, 1e-3f * full) << angle << " degrees";
    } else if (angle > 20.f) {
      EXPECT_EQ(L, 0.f) << angle << " degrees";
    } else {
      EXPECT_GT(L, 0.f) << angle << " degrees";
      EXPECT_LT(L, full) << angle << " degrees";
    }
    EXPECT_LE(L, previous) << angle << " degrees";
    previous = L;
  }
}

// A half-plane blocker above the camera shades the floor where x < 0 from a distant light
// straight above. The penumbra along the middle row widens with the light's angular diameter
// (about height x diameter on the floor), and the umbra stays dark: the sun casts shadows.
TEST(LightPhysics, SoftShadowWidensWithAngularDiameter) {
  Handle blocker(newQuad({{{-100, 3, -100}, {-100, 3, 100}, {0, 3, 100}, {0, 3, -100}}}, {0, 1, 0}));
  Handle black(newDiffuse(0, 0, 0));
  Handle blockerInstance(newInstance(blocker, black));
  int previousPenumbra = -1;
  for (float diameter : {0.53f, 10.f, 30.f}) {
    Handle sun(newDistantFromAbove(kPi, diameter));
    FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {blockerInstance});
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 32);
    int penumbra = 0;
    for (int x = 0; x < kSize; ++x) {
      const float L = middleRow(scene, x);
      if (L > 0.02f && L < 0.98f) ++penumbra;
    }
    // The first and last columns look 1.08 to either side of the edge; the widest penumbra
    // reaches 3 x tan(15 degrees) = 0.8, so both stay outside it. The image's left is +x.
    const int lit = 0, shaded = kSize - 1;
    EXPECT_NEAR(middleRow(scene, lit), 1.f, 1e-2f) << diameter;
    EXPECT_EQ(middleRow(scene, shaded), 0.f) << diameter;
    // The sun's half-degree disc leaves a sharp edge: at most the column on the edge itself.
    if (diameter < 1.f) {
      EXPECT_LE(penumbra, 1);
    }
    EXPECT_GT(penumbra, previousPenumbra) << diameter;
    previousPenumbra = penumbra;
  }
  EXPECT_GE(previousPenumbra, 7);  // 30 degrees: about 1.6 of floor, 10 columns
}

// Camera rays that escape show the renderer's background colour, unless a visible environment
// light is there; a hidden one still lights the scene.
TEST(LightPhysics, BackgroundShowsWhereNoEnvironmentIsVisible) {
  struct Case {
    const char* name;
    bool withSky, skyVisible;
    float expected;
  };
  const Case cases[] = {
      {"no lights", false, false, 0.25f},
      {"hidden sky", true, false, 0.25f},
      {"visible sky", true, true, 2.f},
  };
  for (const Case& c : cases) {
    std::vector<OSPLight> lights;
    Handle sky(c.withSky ? newUniformHdri(2.f) : nullptr);
    if (c.withSky) {
      ospSetBool(sky, "visible", c.skyVisible);
      ospCommit(sky);
      lights.push_back(sky);
    }
    Handle floor(newQuad({{{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}}, {0, 1, 0}));
    Handle white(newDiffuse(0.5f, 0.5f, 0.5f));
    Handle instance(newInstance(floor, white));
    Handle world(newWorld({instance}, lights));
    Handle camera(newPerspective({0, 1, 0}, {0, 1, 0}, {0, 0, 1}, 30.f, 1.f));  // looks up
    Handle renderer(newRenderer());
    ospSetVec4f(renderer, "backgroundColor", 0.25f, 0.25f, 0.25f, 1.f);
    ospCommit(renderer);
    Handle fb(ospNewFrameBuffer(4, 4, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
    renderFrames(fb, renderer, camera, world, 1);
    const auto* p = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
    EXPECT_NEAR(p[0], c.expected, 1e-4f) << c.name;
    ospUnmapFrameBuffer(p, fb);
  }
}

// A large black ceiling of emitted radiance Le above the floor, with no light objects at all:
// only BSDF rays find it, and the floor shows albedo x Le.
TEST(LightPhysics, EmissiveGeometryLightsTheSceneThroughBsdfRays) {
  Handle ceiling(newQuad({{{-1e3f, 3, -1e3f}, {1e3f, 3, -1e3f}, {1e3f, 3, 1e3f}, {-1e3f, 3, 1e3f}}},
                         {0, -1, 0}));
  Handle glow(ospNewMaterial("principled"));
  ospSetVec3f(glow, "baseColor", 0, 0, 0);
  ospSetVec3f(glow, "emissiveColor", 1, 1, 1);
  ospSetFloat(glow, "intensity", 2.f);
  ospCommit(glow);
  Handle ceilingInstance(newInstance(ceiling, glow));
  FloorScene scene(0.5f, {}, OSP_FB_COLOR | OSP_FB_ACCUM, {ceilingInstance});
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 64);
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), 0.5f * 2.f, 0.01f);
}

// A panorama with one bright texel high in the sky: light samples alone (importance sampled by
// luminance, paths of one vertex so no BSDF ray shares the work) must converge to the same floor
// radiance as BSDF rays alone, which find the sky without regard to its brightness.
TEST(LightPhysics, ImportanceSampledSkyConvergesToTheMeanOfBsdfSampling) {
  const int w = 32, h = 16;
  std::vector<float> texels(size_t(4) * w * h, 0.5f);
  const size_t bright = size_t(4) * (size_t(13) * w + 5);  // row 13 of 16: 56 degrees up
  texels[bright] = texels[bright + 1] = texels[bright + 2] = 40.f;
  Handle sky(newHdri(texels, w, h, OSP_TEXTURE_FILTER_NEAREST, false));

  float mean[2] = {};
  for (int lightSamples : {-1, 0}) {
    FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
    ospSetInt(scene.renderer, "lightSamples", lightSamples);
    ospSetInt(scene.renderer, "maxPathLength", 1 + (lightSamples == 0));
    ospCommit(scene.renderer);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 256);
    mean[lightSamples + 1] = scene.meanRed(OSP_FB_COLOR);
  }
  // The bright texel adds about a third to the sky's irradiance; BSDF rays find it in roughly
  // 1 of 250 samples, so their estimate carries a few percent of noise.
  EXPECT_NEAR(mean[0], mean[1], 0.04f * mean[1]);
  EXPECT_GT(mean[0], 0.5f * 0.5f * 1.2f);  // more than the plain sky alone would give
}
