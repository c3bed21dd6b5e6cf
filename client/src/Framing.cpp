#include "client/Framing.h"

#include <algorithm>
#include <cmath>

namespace hostclient {
namespace {

// Seen from 35 degrees to the right of straight ahead and 25 degrees above the horizon.
constexpr float kAzimuth = 35.0f * 3.14159265f / 180.0f;
constexpr float kElevation = 25.0f * 3.14159265f / 180.0f;
// The box fills at most this share of the view's height (and of its width).
constexpr float kFill = 0.85f;

HXSIVector3 add(HXSIVector3 a, HXSIVector3 b) { return HXSIVector3Make(a.x + b.x, a.y + b.y, a.z + b.z); }
HXSIVector3 sub(HXSIVector3 a, HXSIVector3 b) { return HXSIVector3Make(a.x - b.x, a.y - b.y, a.z - b.z); }
HXSIVector3 scale(HXSIVector3 a, float s) { return HXSIVector3Make(a.x * s, a.y * s, a.z * s); }
float dot(HXSIVector3 a, HXSIVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
HXSIVector3 cross(HXSIVector3 a, HXSIVector3 b) {
  return HXSIVector3Make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
HXSIVector3 normalised(HXSIVector3 a) { return scale(a, 1.0f / std::sqrt(dot(a, a))); }

HXSIVector3 transformPoint(const std::array<float, 16>& m, const float* p) {
  return HXSIVector3Make(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                         m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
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
  for (const HostMesh& mesh : model.meshes) {
    // Only the vertices that faces use: a file may carry stray points far away.
    std::vector<bool> used(mesh.vertexCount());
    for (size_t f = 0; f < mesh.faces.size(); f += 5)
      for (int k = 0; k < 3; ++k)
        if (mesh.faces[f + k] < used.size()) used[mesh.faces[f + k]] = true;
    for (const HostPlacement& placement : mesh.placements)
      for (uint32_t v = 0; v < mesh.vertexCount(); ++v)
        if (used[v]) box.add(transformPoint(placement.objToWorld, &mesh.vertices[size_t(v) * 10]));
  }
  return box;
}

void standOnGround(HostModel& model, const Box& bounds) {
  if (bounds.empty()) return;
  const float lift = -bounds.lo.z;
  for (HostMesh& mesh : model.meshes)
    for (HostPlacement& placement : mesh.placements) placement.objToWorld[14] += lift;
  for (HostLight& light : model.lights) light.position.z += lift;
}

HXSICamera frameBox(const Box& box, float fov) {
  const HXSIVector3 centre = scale(add(box.lo, box.hi), 0.5f);
  // From the camera towards the model: forward (+Y), to the left and down.
  const HXSIVector3 direction = normalised(HXSIVector3Make(-std::sin(kAzimuth) * std::cos(kElevation),
                                                           std::cos(kAzimuth) * std::cos(kElevation), -std::sin(kElevation)));
  const HXSIVector3 right = normalised(cross(direction, HXSIVector3Make(0, 0, 1)));
  const HXSIVector3 up = cross(right, direction);
  // The camera stands on the line through the centre at distance d. A corner at offset c
  // from the centre lies at depth d + c.direction; it shows when its sideways and upward
  // offsets stay within tan(fov / 2) of that depth, less the margin. A view wider than tall
  // only adds room sideways.
  const float reach = std::tan(fov / 2.0f) * kFill;
  float distance = 0.0f;
  float nearest = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    const HXSIVector3 point = HXSIVector3Make(corner & 1 ? box.hi.x : box.lo.x, corner & 2 ? box.hi.y : box.lo.y,
                                              corner & 4 ? box.hi.z : box.lo.z);
    const HXSIVector3 offset = sub(point, centre);
    const float depth = dot(offset, direction);
    const float across = std::max(std::fabs(dot(offset, right)), std::fabs(dot(offset, up)));
    distance = std::max(distance, across / reach - depth);
    nearest = std::max(nearest, -depth);
  }
  // Never inside the box, and never at its surface for a flat one; however small the model,
  // it fills the view like any other. Only a box without size (a point) has nothing to frame.
  distance = std::max(distance, nearest * 1.05f);
  if (!(distance > 0.0f)) distance = 1.0f;
  HXSICamera camera{};
  camera.eye = sub(centre, scale(direction, distance));
  camera.direction = direction;
  camera.up = up;
  camera.fov = fov;
  camera.target = centre;
  return camera;
}

}  // namespace hostclient
