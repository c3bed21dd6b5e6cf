// Models far from the origin (a site placed at its surveyed position, a district modelled in
// its real coordinates) and very small ones (a watch part, a jewel, in metres): rays that leave a
// surface start just off it, by as little as the precision of the surface's position allows. An
// offset out of proportion lifts shadow rays over the things that cast the shadows, and the
// shadows shrink or vanish.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = 64;

struct Shading {
  int shadowed = 0;  // floor and wall pixels darker than half the sunlit floor
  float sunlit = 0;  // mean of the others
};

// A wall one metre high and six wide on a floor, under a sun at 45 degrees with nothing else:
// the wall's shadow is one metre deep. Everything is scaled by `scale` and stands `offset`
// metres from the origin, the camera too; paths end at their first surface, so shadows are black.
Shading renderWallAndShadow(float scale, float offset) {
  const auto at = [=](float x, float y, float z) {
    return Vec3{x * scale + offset, y * scale, z * scale + offset};
  };
  Handle floor(newQuad({at(-10, 0, -10), at(-10, 0, 10), at(10, 0, 10), at(10, 0, -10)}, {0, 1, 0}));
  Handle wall(newQuad({at(-3, 0, 0), at(3, 0, 0), at(3, 1, 0), at(-3, 1, 0)}, {0, 0, -1}));
  Handle grey(newDiffuse(0.5f, 0.5f, 0.5f));
  Handle floorInstance(newInstance(floor, grey)), wallInstance(newInstance(wall, grey));
  Handle sun(ospNewLight("distant"));
  ospSetVec3f(sun, "direction", 0.f, -1.f, 1.f);
  ospSetFloat(sun, "intensity", 3.14159265f);
  ospSetFloat(sun, "angularDiameter", 0.f);
  ospCommit(sun);
  Handle world(newWorld({floorInstance, wallInstance}, {sun}));
  const Vec3 eye = at(0, 4, 4);
  Handle camera(newPerspective(eye, {0, -4 * scale, -3.5f * scale}, {0, 1, 0}, 60.f, 1.f));
  Handle renderer(newRenderer());
  ospSetInt(renderer, "maxPathLength", 1);
  ospCommit(renderer);
  Handle fb(ospNewFrameBuffer(kSize, kSize, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
  renderFrames(fb, renderer, camera, world, 4);
  const auto* p = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  // The sunlit floor: 0.5 / pi x pi x cos 45 degrees.
  const float lit = 0.5f * 0.70710678f;
  Shading s;
  int litCount = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    if (p[4 * i] < 0.5f * lit) {
      ++s.shadowed;
    } else {
      s.sunlit += p[4 * i];
      ++litCount;
    }
  }
  ospUnmapFrameBuffer(p, fb);
  if (litCount > 0) s.sunlit /= float(litCount);
  return s;
}

}  // namespace

// The same wall and shadow a kilometre and ten kilometres out, and a thousand times smaller: the
// shadow keeps its size and the sunlit floor its brightness (no speckles of the floor shadowing
// itself). An offset of 1e-4 times the coordinates, and never under 1e-4, started shadow rays
// 0.1 and 1 metre over the floor out there and a tenth of the wall's height over the small
// floor: the shadow lost that share of its depth.
TEST(SurfaceOffsets, ShadowsKeepTheirSizeAndLitSurfacesTheirBrightness) {
  struct Case {
    const char* name;
    float scale, offset;
  };
  const Case cases[] = {{"a kilometre out", 1.f, 1e3f},
                        {"ten kilometres out", 1.f, 1e4f},
                        {"a thousand times smaller", 1e-3f, 0.f}};
  const Shading reference = renderWallAndShadow(1.f, 0.f);
  ASSERT_GT(reference.shadowed, 300);
  EXPECT_NEAR(reference.sunlit, 0.5f * 0.70710678f, 1e-3f);
  for (const Case& c : cases) {
    const Shading got = renderWallAndShadow(c.scale, c.offset);
    EXPECT_NEAR(got.shadowed, reference.shadowed, 0.04f * reference.shadowed) << c.name;
    EXPECT_NEAR(got.sunlit, reference.sunlit, 0.01f * reference.sunlit) << c.name;
  }
}
