// The camera the client frames a model with, seen through the picture the model window opens
// with: the model spans most of it, none of it is cut, and the camera stands outside it,
// whatever the model's shape.
#include "client/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ModelFixtures.h"

namespace hostclient {
namespace {

using fixtures::Mesh;

// One mesh placed `copies` times, `spacing` apart along +X.
HostModel modelOf(const Mesh& mesh, int copies = 1, float spacing = 0) {
  HostMesh host;
  for (const fixtures::Point& p : mesh.positions) host.vertices.insert(host.vertices.end(), {p[0], p[1], p[2], 0, 0, 1, 0, 0, 0, 0});
  for (const auto& t : mesh.triangles) host.faces.insert(host.faces.end(), {t[0], t[1], t[2], 0, 0});
  for (int copy = 0; copy < copies; ++copy) {
    HostPlacement placement{identityTransform(), uint64_t(copy + 1)};
    placement.objToWorld[12] = spacing * static_cast<float>(copy);
    host.placements.push_back(placement);
  }
  HostModel model;
  model.meshes.push_back(host);
  return model;
}

// A globe of `rings` bands of latitude and `segments` of longitude, round to the eye.
Mesh sphere(fixtures::Point centre, float radius, int rings, int segments) {
  Mesh mesh;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const double theta = M_PI * i / rings, phi = 2 * M_PI * j / segments;
      mesh.positions.push_back({centre[0] + radius * float(std::sin(theta) * std::cos(phi)),
                                centre[1] + radius * float(std::sin(theta) * std::sin(phi)),
                                centre[2] + radius * float(std::cos(theta))});
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const auto at = [segments](int ring, int segment) { return uint32_t(ring * segments + segment % segments); };
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return mesh;
}

// A thin rod from `from` to `to`: two crossed strips along it.
Mesh rod(fixtures::Point from, fixtures::Point to, float width) {
  Mesh mesh;
  const fixtures::Point sideways[2] = {{width, 0, 0}, {0, 0, width}};
  for (const auto& s : sideways) {
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    for (const auto& end : {from, to})
      for (float sign : {-1.0f, 1.0f}) mesh.positions.push_back({end[0] + sign * s[0], end[1] + sign * s[1], end[2] + sign * s[2]});
    mesh.triangles.push_back({base, base + 1, base + 3});
    mesh.triangles.push_back({base, base + 3, base + 2});
  }
  return mesh;
}

struct ViewAxes {
  HXSIVector3 forward, right, up;
};

double dot(HXSIVector3 a, HXSIVector3 b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
HXSIVector3 minus(HXSIVector3 a, HXSIVector3 b) { return HXSIVector3Make(a.x - b.x, a.y - b.y, a.z - b.z); }

ViewAxes axesOf(const HXSICamera& camera) {
  const HXSIVector3 f = camera.direction, u = camera.up;
  return {f, HXSIVector3Make(f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x), u};
}

// Where each used vertex lands in the picture: x and y from -1 (left, bottom edge) to 1
// (right, top edge), through the camera's vertical field of view and the window's shape.
struct Projection {
  double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
  double nearestDepth = 1e30, farthestDepth = -1e30;
};

Projection project(const HostModel& model, const HXSICamera& camera, float aspect) {
  const ViewAxes axes = axesOf(camera);
  const double halfHeight = std::tan(camera.fov / 2.0), halfWidth = halfHeight * aspect;
  Projection seen;
  for (const HostMesh& mesh : model.meshes)
    for (const HostPlacement& placement : mesh.placements)
      for (size_t f = 0; f < mesh.faces.size(); f += 5)
        for (int k = 0; k < 3; ++k) {
          const float* v = &mesh.vertices[size_t(mesh.faces[f + k]) * 10];
          const auto& m = placement.objToWorld;
          const HXSIVector3 point = HXSIVector3Make(v[0] + m[12], v[1] + m[13], v[2] + m[14]);
          const HXSIVector3 offset = minus(point, camera.eye);
          const double depth = dot(offset, axes.forward);
          seen.nearestDepth = std::min(seen.nearestDepth, depth);
          seen.farthestDepth = std::max(seen.farthestDepth, depth);
          const double x = dot(offset, axes.right) / (depth * halfWidth), y = dot(offset, axes.up) / (depth * halfHeight);
          seen.left = std::min(seen.left, x), seen.right = std::max(seen.right, x);
          seen.bottom = std::min(seen.bottom, y), seen.top = std::max(seen.top, y);
        }
  return seen;
}

struct FramingCase {
  const char* name;
  std::function<HostModel()> make;
};

class Framed : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framed, SpansMostOfTheOpeningPictureAndNoneOfItIsCut) {
  const HostModel model = GetParam().make();
  const HXSICamera camera = frameModel(model);
  const Projection seen = project(model, camera, kDefaultViewAspect);

  // In front of all of it, and not at its surface.
  EXPECT_GT(seen.nearestDepth, 0.02 * (seen.farthestDepth - seen.nearestDepth))
      << "the camera is inside the model or at its surface";
  EXPECT_GE(seen.left, -1.0);
  EXPECT_LE(seen.right, 1.0);
  EXPECT_GE(seen.bottom, -1.0);
  EXPECT_LE(seen.top, 1.0);
  const double spanAcross = (seen.right - seen.left) / 2, spanUp = (seen.top - seen.bottom) / 2;
  EXPECT_GT(std::max(spanAcross, spanUp), 0.8) << "across " << spanAcross << ", up " << spanUp;
  // Centred on the side it fills.
  if (spanAcross > spanUp) EXPECT_NEAR(seen.left + seen.right, 0.0, 0.01);
  else EXPECT_NEAR(seen.bottom + seen.top, 0.0, 0.01);

  // A three-quarter view from the front and above, looking at the model's middle.
  EXPECT_GT(camera.direction.y, 0.3f);
  EXPECT_LT(camera.direction.z, -0.2f);
  const ViewAxes axes = axesOf(camera);
  const HXSIVector3 toTarget = minus(camera.target, camera.eye);
  EXPECT_NEAR(dot(toTarget, axes.right), 0.0, 1e-3 * std::sqrt(dot(toTarget, toTarget)));
  EXPECT_NEAR(dot(toTarget, axes.up), 0.0, 1e-3 * std::sqrt(dot(toTarget, toTarget)));
  EXPECT_GT(dot(toTarget, axes.forward), seen.nearestDepth);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Framed,
    ::testing::Values(
        // Wider than the view: the width decides, as far as the picture is wide.
        FramingCase{"LongLowWall", [] { return modelOf(fixtures::box({0, 0, 0}, {2000, 10, 120})); }},
        FramingCase{"TallTower", [] { return modelOf(fixtures::box({-40, -40, 0}, {40, 40, 1200})); }},
        // Round: its bounding box's corners stand well outside it.
        FramingCase{"Sphere", [] { return modelOf(sphere({0, 0, 50}, 50, 24, 48)); }},
        FramingCase{"FlatPlate", [] { return modelOf(fixtures::box({0, 0, 0}, {300, 200, 0})); }},
        // Along the box's diagonal: most of the box is empty.
        FramingCase{"DiagonalRod", [] { return modelOf(rod({0, 0, 0}, {400, 400, 400}, 2)); }},
        // A row of placed copies far from the origin, in a model of one mesh.
        FramingCase{"PlacedRowFarAway",
                    [] { return modelOf(fixtures::box({90000, 50000, 0}, {90030, 50030, 60}), 8, 50); }},
        FramingCase{"TinyBead", [] { return modelOf(sphere({0, 0, 0.02f}, 0.02f, 8, 16)); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A point has no size to fill the view with: the camera looks at it from one unit away.
TEST(Framing, APointIsSeenFromOneUnitAway) {
  Mesh point;
  point.positions = {{10, 20, 30}};
  point.triangles = {{0, 0, 0}};
  const HXSICamera camera = frameModel(modelOf(point));
  const HXSIVector3 offset = minus(HXSIVector3Make(10, 20, 30), camera.eye);
  EXPECT_NEAR(std::sqrt(dot(offset, offset)), 1.0, 1e-4);
  EXPECT_NEAR(dot(offset, camera.direction), 1.0, 1e-4) << "the point is not straight ahead";
  EXPECT_NEAR(camera.target.x, 10, 1e-4);
  EXPECT_NEAR(camera.target.y, 20, 1e-4);
  EXPECT_NEAR(camera.target.z, 30, 1e-4);
}

// A needle pointing straight at the camera fits the view best with the lens at its tip: the
// camera stays a little way off.
TEST(Framing, StandsClearOfANeedlePointingAtIt) {
  const HXSIVector3 f = frameModel(modelOf(fixtures::box({0, 0, 0}, {1, 1, 1}))).direction;
  const HostModel needle = modelOf(rod({0, 0, 0}, {-300 * f.x, -300 * f.y, -300 * f.z}, 0.5f));
  const Projection seen = project(needle, frameModel(needle), kDefaultViewAspect);
  EXPECT_GT(seen.nearestDepth, 0.02 * 300);
  EXPECT_LT(seen.nearestDepth, 0.05 * 300);
}

// Vertices that no face uses are not part of what is framed: a stray far point would leave the
// model a speck.
TEST(Framing, LeavesOutVerticesNoFaceUses) {
  HostModel model = modelOf(fixtures::box({0, 0, 0}, {100, 100, 100}));
  const HXSICamera alone = frameModel(model);
  model.meshes[0].vertices.insert(model.meshes[0].vertices.end(), {1e5f, 1e5f, 1e5f, 0, 0, 1, 0, 0, 0, 0});
  const HXSICamera withStray = frameModel(model);
  EXPECT_EQ(std::tie(withStray.eye.x, withStray.eye.y, withStray.eye.z), std::tie(alone.eye.x, alone.eye.y, alone.eye.z));
}

}  // namespace
}  // namespace hostclient
