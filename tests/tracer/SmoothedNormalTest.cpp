// Vertex normals that disagree with the faces they shade: a model whose normals were averaged
// across its hard edges (as importers do for files without normals) must render as the same
// model with flat faces, and a coarse smooth mesh must never turn black at its silhouette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = 48;

struct Mesh {
  std::vector<float> positions;  // shared corners
  std::vector<uint32_t> indices;
};

Vec3 corner(const Mesh& m, uint32_t i) {
  return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}

Vec3 faceNormal(Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return {n.x / l, n.y / l, n.z / l};
}

// The mesh with each corner's normal the mean of the normals of the faces around it.
OSPGeometry newSmoothed(const Mesh& m) {
  std::vector<float> normals(m.positions.size(), 0.f);
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    const uint32_t* tri = &m.indices[t];
    const Vec3 n = faceNormal(corner(m, tri[0]), corner(m, tri[1]), corner(m, tri[2]));
    for (int k = 0; k < 3; ++k) {
      normals[3 * tri[k]] += n.x;
      normals[3 * tri[k] + 1] += n.y;
      normals[3 * tri[k] + 2] += n.z;
    }
  }
  OSPGeometry geometry = ospNewGeometry("mesh");
  setCopiedArray(geometry, "vertex.position", OSP_VEC3F, m.positions, m.positions.size() / 3);
  setCopiedArray(geometry, "vertex.normal", OSP_VEC3F, normals, normals.size() / 3);
  setCopiedArray(geometry, "index", OSP_VEC3UI, m.indices, m.indices.size() / 3);
  ospCommit(geometry);
  return geometry;
}

// The same triangles without vertex normals: every face shades flat.
OSPGeometry newFlat(const Mesh& m) {
  OSPGeometry geometry = ospNewGeometry("mesh");
  setCopiedArray(geometry, "vertex.position", OSP_VEC3F, m.positions, m.positions.size() / 3);
  setCopiedArray(geometry, "index", OSP_VEC3UI, m.indices, m.indices.size() / 3);
  ospCommit(geometry);
  return geometry;
}

// Unit cube around the origin, eight shared corners, faces wound outward.
Mesh cube() {
  Mesh m;
  for (int k = 0; k < 8; ++k)
    m.positions.insert(m.positions.end(), {k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f});
  m.indices = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 1, 5, 0, 5, 4,
               2, 6, 7, 2, 7, 3,  0, 4, 6, 0, 6, 2,  1, 3, 7, 1, 7, 5};
  return m;
}

// A wedge: a prism over the right triangle (0,0) (1,0) (0,1) in x and y, from z = -0.5 to 0.5,
// so it has a 45-degree edge beside its right-angled ones.
Mesh wedge() {
  Mesh m;
  const float tri[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}};
  for (float z : {-0.5f, 0.5f})
    for (const auto& p : tri) m.positions.insert(m.positions.end(), {p[0], p[1], z});
  m.indices = {0, 2, 1,  3, 4, 5,            // ends
               0, 1, 4, 0, 4, 3,             // bottom (y = -0.5)
               1, 2, 5, 1, 5, 4,             // slope
               2, 0, 3, 2, 3, 5};            // side (x = -0.5)
  return m;
}

// A flat, wide slab: long faces meet thin ones at right angles.
Mesh slab() {
  Mesh m = cube();
  for (size_t i = 1; i < m.positions.size(); i += 3) m.positions[i] *= 0.1f;
  for (size_t i = 0; i < m.positions.size(); i += 3) m.positions[i] *= 1.6f;
  return m;
}

// A UV sphere of coarse facets whose averaged normals are meant (8 segments by 4 rings unless
// told).
Mesh coarseSphere(int segments = 8, int rings = 4) {
  Mesh m;
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * float(r) / float(rings);
    for (int s = 0; s < segments; ++s) {
      const float phi = 2.f * 3.14159265f * float(s) / float(segments);
      m.positions.insert(m.positions.end(), {0.6f * std::sin(theta) * std::cos(phi), 0.6f * std::cos(theta),
                                             -0.6f * std::sin(theta) * std::sin(phi)});
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * segments + s), b = uint32_t(r * segments + (s + 1) % segments);
      const uint32_t c = a + segments, d = b + segments;
      if (r > 0) m.indices.insert(m.indices.end(), {a, c, b});
      if (r < rings - 1) m.indices.insert(m.indices.end(), {b, c, d});
    }
  }
  return m;
}

std::vector<float> render(OSPGeometry geometry, const std::vector<OSPLight>& lights, Vec3 eye) {
  Handle white(newDiffuse(1, 1, 1));
  Handle instance(newInstance(geometry, white));
  Handle world(newWorld({instance}, lights));
  Handle camera(newPerspective(eye, {-eye.x, -eye.y, -eye.z}, {0, 1, 0}, 30.f, 1.f));
  return renderRed(world, camera, kSize, 4);
}

const Vec3 kViews[] = {{2.5f, 1.5f, 3.f}, {-3.f, 2.f, 1.5f}, {-1.f, 3.f, -2.5f}, {3.5f, 0.2f, 0.1f}};

}  // namespace

// Under a sun alone every lit face of a hard-edged model shows its own flat shade: normals
// averaged over its edges change nothing, and no wedge of a lit face goes dark.
TEST(SmoothedNormals, HardEdgedModelsShadeLikeTheirFlatFaces) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  const Case cases[] = {{"cube", cube()}, {"wedge", wedge()}, {"slab", slab()}};
  Handle sun(ospNewLight("distant"));
  ospSetVec3f(sun, "direction", -0.4f, -0.7f, -0.6f);
  ospSetFloat(sun, "intensity", 3.14159265f);
  ospCommit(sun);
  for (const Case& c : cases) {
    Handle smoothed(newSmoothed(c.mesh)), flat(newFlat(c.mesh));
    for (const Vec3& eye : kViews) {
      const std::vector<float> expected = render(flat, {sun}, eye);
      const std::vector<float> got = render(smoothed, {sun}, eye);
      int litPixels = 0, darkened = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        if (expected[i] < 0.05f) continue;
        ++litPixels;
        if (std::abs(got[i] - expected[i]) > 0.05f * expected[i]) ++darkened;
      }
      EXPECT_GT(litPixels, 50) << c.name;
      EXPECT_EQ(darkened, 0) << c.name << " seen from " << eye.x << ", " << eye.y << ", " << eye.z;
    }
  }
}

// In a uniform sky every visible point of a convex white model receives light, so no pixel on
// it may be black, however far its interpolated normal turns from the viewer at the silhouette.
TEST(SmoothedNormals, CoarseSmoothMeshIsNeverBlackAtItsSilhouette) {
  Handle sky(newUniformHdri(1.f));
  ospSetBool(sky, "visible", false);
  ospCommit(sky);
  const Mesh sphere = coarseSphere();
  Handle smoothed(newSmoothed(sphere)), flat(newFlat(sphere));
  for (const Vec3& eye : kViews) {
    // The flat render marks which pixels see the model at all.
    const std::vector<float> coverage = render(flat, {sky}, eye);
    const std::vector<float> got = render(smoothed, {sky}, eye);
    int covered = 0, black = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (coverage[i] <= 0.f) continue;
      ++covered;
      if (got[i] < 0.05f) ++black;
    }
    EXPECT_GT(covered, 100);
    EXPECT_EQ(black, 0) << "seen from " << eye.x << ", " << eye.y << ", " << eye.z;
  }
}

// A low-poly sphere with smoothed normals under the sun shades like the smooth surface its
// normals describe: each pixel's light follows its shading normal, also across the terminator,
// where faces that turn away from the sun while their normals still face it would otherwise
// stay dark and cut the shading off facet by facet (a visible step in the lower half).
TEST(SmoothedNormals, CoarseSmoothSphereFollowsItsNormalsAcrossTheTerminator) {
  constexpr int kSphereSize = 64;
  const float toSun[3] = {0.70f, 0.70f, 0.14f};  // unit length to within 1e-3
  Handle sun(ospNewLight("distant"));
  ospSetVec3f(sun, "direction", -toSun[0], -toSun[1], -toSun[2]);
  ospSetFloat(sun, "intensity", 3.14159265f);  // a white face square to it shows 1
  ospCommit(sun);
  Handle sphere(newSmoothed(coarseSphere(12, 8)));
  Handle white(newDiffuse(1, 1, 1));
  Handle instance(newInstance(sphere, white));
  Handle world(newWorld({instance}, {sun}));
  Handle camera(newPerspective({0, 0, 4}, {0, 0, -1}, {0, 1, 0}, 22.f, 1.f));
  Handle renderer(newRenderer());
  Handle fb(ospNewFrameBuffer(kSphereSize, kSphereSize, OSP_FB_RGBA32F,
                              OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_NORMAL));
  renderFrames(fb, renderer, camera, world, 1);  // pixel centres: no filter, no noise
  const auto* color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  const auto* normal = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_NORMAL));
  int shaded = 0, beyondFacets = 0, wrong = 0;
  float worst = 0.f;
  for (int i = 0; i < kSphereSize * kSphereSize; ++i) {
    const float* n = normal + 3 * i;
    // Pixels on the model whose normal faces the camera well (at the silhouette the normal is
    // bent toward the viewer first).
    if (!(n[2] > 0.3f)) continue;
    const float expected = std::max(0.f, n[0] * toSun[0] + n[1] * toSun[1] + n[2] * toSun[2]);
    const float got = color[4 * i];
    ++shaded;
    if (expected > 0.05f && expected < 0.4f) ++beyondFacets;
    worst = std::max(worst, std::abs(got - expected));
    if (std::abs(got - expected) > 0.02f) ++wrong;
  }
  ospUnmapFrameBuffer(normal, fb);
  ospUnmapFrameBuffer(color, fb);
  EXPECT_GT(shaded, 1000);
  EXPECT_GT(beyondFacets, 100);  // the terminator crosses the visible side
  EXPECT_EQ(wrong, 0) << "largest difference " << worst;
}
