// Closed rooms keep the daylight out: paths that start at a corner, where two walls meet, must
// not slip through the seam, whatever the room's scale and placement.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

// The six faces of the box from lo to hi, wound to face inward, sharing their edges exactly,
// with no vertex normals.
OSPGeometry newRoom(Vec3 lo, Vec3 hi) {
  std::vector<float> positions;
  for (int k = 0; k < 8; ++k)
    positions.insert(positions.end(), {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
  // Corner k has bit 0 for x, bit 1 for y, bit 2 for z; each face seen from inside runs
  // counter-clockwise.
  const std::vector<uint32_t> indices = {0, 1, 3, 0, 3, 2,  4, 6, 7, 4, 7, 5,   // z = lo, z = hi
                                         0, 4, 5, 0, 5, 1,  2, 3, 7, 2, 7, 6,   // y = lo, y = hi
                                         0, 2, 6, 0, 6, 4,  1, 5, 7, 1, 7, 3};  // x = lo, x = hi
  OSPGeometry mesh = ospNewGeometry("mesh");
  setCopiedArray(mesh, "vertex.position", OSP_VEC3F, positions, 8);
  setCopiedArray(mesh, "index", OSP_VEC3UI, indices, indices.size() / 3);
  ospCommit(mesh);
  return mesh;
}

}  // namespace

// A room in inches placed by a transform to metres (as a modelling host's model arrives), some
// way from the origin, under a low sun and a bright sky. Nothing inside emits, so every pixel
// must stay black; a seam that lets paths out shows as a dotted line along the corners.
TEST(LightLeaks, ClosedRoomUnderTheSunStaysDark) {
  struct Case {
    const char* name;
    float scale;   // metres per model unit
    Vec3 offset;   // placement of the room's origin, metres
  };
  const Case cases[] = {
      {"metres at the origin", 1.f, {0, 0, 0}},
      {"inches at the origin", 0.0254f, {0, 0, 0}},
      {"inches far from the origin", 0.0254f, {700, 3, -1200}},
  };
  for (const Case& c : cases) {
    const float s = c.scale;
    const float transform[12] = {s, 0, 0, 0, s, 0, 0, 0, s, c.offset.x, c.offset.y, c.offset.z};
    const float size = 0.0254f / s;  // a room of 6 x 3 x 5 metres in model units
    Handle room(newRoom({-120 * size, 0, -100 * size}, {120 * size, 120 * size, 100 * size}));
    Handle wall(newDiffuse(0.9f, 0.9f, 0.9f));
    Handle instance(newInstance(room, wall, transform));
    Handle sun(ospNewLight("distant"));
    ospSetVec3f(sun, "direction", -0.3f, -0.5f, 0.8f);
    ospSetFloat(sun, "intensity", 1000.f);
    ospSetFloat(sun, "angularDiameter", 0.53f);
    ospCommit(sun);
    Handle sky(newUniformHdri(100.f));
    Handle world(newWorld({instance}, {sun, sky}));
    // From inside, looking into the far upper corner where three walls meet.
    const Vec3 eye{c.offset.x + 0.5f, c.offset.y + 1.5f, c.offset.z - 0.5f};
    const Vec3 corner{c.offset.x + 3.048f, c.offset.y + 3.048f, c.offset.z + 2.54f};
    Handle camera(newPerspective(eye, {corner.x - eye.x, corner.y - eye.y, corner.z - eye.z},
                                 {0, 1, 0}, 40.f, 1.f));
    Handle renderer(newRenderer());
    ospSetInt(renderer, "maxPathLength", 3);
    ospCommit(renderer);
    const int side = 64;
    Handle fb(ospNewFrameBuffer(side, side, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
    renderFrames(fb, renderer, camera, world, 16);
    const auto* p = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
    int lit = 0;
    for (int i = 0; i < side * side; ++i)
      if (p[4 * i] + p[4 * i + 1] + p[4 * i + 2] > 0.f) ++lit;
    ospUnmapFrameBuffer(p, fb);
    EXPECT_EQ(lit, 0) << c.name;
  }
}
