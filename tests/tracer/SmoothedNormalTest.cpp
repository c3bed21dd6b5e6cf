// Vertex normals that disagree with the faces they shade: a model whose normals were averaged
// across its hard edges (as importers do for files without normals) must render as the same
// model with flat faces, and a coarse smooth mesh must never turn black at its silhouette.
#include <gtest/gtest.h>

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

// A sphere of 8 segments by 4 rings: coarse facets whose averaged normals are meant.
Mesh coarseSphere() {
  Mesh m;
  const int segments = 8, rings = 4;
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
