#include "client/Framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostclient {
namespace {

// Seen from 35 degrees to the right of straight ahead and 25 degrees above the horizon.
constexpr double kAzimuth = 35.0 * 3.14159265358979 / 180.0;
constexpr double kElevation = 25.0 * 3.14159265358979 / 180.0;
// The model fills at most this share of the view's height and of its width.
constexpr double kFill = 0.85;
// The camera stands at least this share of the model's depth in front of its nearest vertex:
// never at the surface of a flat model.
constexpr double kClearance = 0.025;

// Doubles: a model far from the origin keeps its size in the sums below.
struct Vector {
  double x, y, z;
};

Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector operator*(Vector a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(Vector a, Vector b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vector normalised(Vector a) { return a * (1.0 / std::sqrt(dot(a, a))); }
HXSIVector3 toHost(Vector a) {
  return HXSIVector3Make(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
}

HXSIVector3 transformPoint(const std::array<float, 16>& m, const float* p) {
  return HXSIVector3Make(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                         m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
}

// Every vertex that a face uses, once for each placement of its mesh, where the placement
// puts it: a file may carry stray points far away that no face uses.
template <class Visit>
void forEachPlacedVertex(const HostModel& model, Visit visit) {
  for (const HostMesh& mesh : model.meshes) {
    std::vector<bool> used(mesh.vertexCount());
    for (size_t f = 0; f < mesh.faces.size(); f += 5)
      for (int k = 0; k < 3; ++k)
        if (mesh.faces[f + k] < used.size()) used[mesh.faces[f + k]] = true;
    for (const HostPlacement& placement : mesh.placements)
      for (uint32_t v = 0; v < mesh.vertexCount(); ++v)
        if (used[v]) visit(transformPoint(placement.objToWorld, &mesh.vertices[size_t(v) * HostMesh::kVertexFloats]));
  }
}

}  // namespace

void Box::add(const HXSIVector3& p) {
  if (empty()) {
    lo = hi = p;
    return;
  }
  lo = HXSIVector3Make(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
  hi = HXSIVector3Make(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

Box placedBounds(const HostModel& model) {
  Box box;
  forEachPlacedVertex(model, [&box](const HXSIVector3& point) { box.add(point); });
  return box;
}

void standOnGround(HostModel& model, const Box& bounds) {
  if (bounds.empty()) return;
  const float lift = -bounds.lo.z;
  for (HostMesh& mesh : model.meshes)
    for (HostPlacement& placement : mesh.placements) placement.objToWorld[14] += lift;
  for (HostLight& light : model.lights) light.position.z += lift;
}

HXSICamera frameModel(const HostModel& model, float fov, float aspect) {
  // From the camera towards the model: forward (+Y), to the left and down.
  const Vector forward = normalised(
      {-std::sin(kAzimuth) * std::cos(kElevation), std::cos(kAzimuth) * std::cos(kElevation), -std::sin(kElevation)});
  const Vector right = normalised(cross(forward, {0, 0, 1}));
  const Vector up = cross(right, forward);
  const double upReach = std::tan(fov / 2.0) * kFill;
  const double acrossReach = upReach * aspect;

  // In the view's axes a vertex lies x to the right, y up and z forward of the origin. The
  // camera stands at (cx, cy) across and up, d back; the vertex shows when
  // |x - cx| <= acrossReach (z + d) and |y - cy| <= upReach (z + d). Each of the four bounds
  // is linear in cx, cy and d, so the vertex that reaches farthest past each side of the view
  // decides it, and the nearest camera follows from those four alone.
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  double pastRight = kNone, pastLeft = kNone, pastTop = kNone, pastBottom = kNone;
  double nearest = std::numeric_limits<double>::infinity(), farthest = -nearest;
  forEachPlacedVertex(model, [&](const HXSIVector3& point) {
    const Vector p{point.x, point.y, point.z};
    const double x = dot(p, right), y = dot(p, up), z = dot(p, forward);
    pastRight = std::max(pastRight, x - acrossReach * z);
    pastLeft = std::max(pastLeft, -x - acrossReach * z);
    pastTop = std::max(pastTop, y - upReach * z);
    pastBottom = std::max(pastBottom, -y - upReach * z);
    nearest = std::min(nearest, z);
    farthest = std::max(farthest, z);
  });
  if (nearest > farthest) pastRight = pastLeft = pastTop = pastBottom = nearest = farthest = 0;  // nothing: the origin

  const double across = (pastRight - pastLeft) / 2.0;
  const double upward = (pastTop - pastBottom) / 2.0;
  double distance = std::max((pastRight + pastLeft) / (2.0 * acrossReach), (pastTop + pastBottom) / (2.0 * upReach));
  distance = std::max(distance, kClearance * (farthest - nearest) - nearest);
  // However small the model, it fills the view like any other. Only a model without size has
  // nothing to fill it with: what is left of its size then is the sums' rounding, far below
  // what a float vertex can tell apart where the model is.
  const double place = std::max({std::fabs(nearest), std::fabs(farthest), std::fabs(across), std::fabs(upward)});
  if (!(distance + nearest > 1e-9 * place)) distance = 1.0 - nearest;

  const Vector aside = right * across + up * upward;
  HXSICamera camera{};
  camera.eye = toHost(aside + forward * -distance);
  camera.direction = toHost(forward);
  camera.up = toHost(up);
  camera.fov = fov;
  camera.target = toHost(aside + forward * ((nearest + farthest) / 2.0));
  return camera;
}

}  // namespace hostclient
