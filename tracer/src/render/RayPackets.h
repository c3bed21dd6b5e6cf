// Filling and reading lanes of Embree's 16-wide packets.
#pragma once

#include <embree3/rtcore.h>

#include "render/HitSurface.h"

namespace tracer {

// Lane k: a ray from origin along dir over [tnear, tfar] that sees the geometries of `mask`.
inline void setRay(RTCRay16& packet, int k, const vec3f& origin, const vec3f& dir, float tnear,
                   float tfar, uint32_t mask = UINT32_MAX) {
  packet.org_x[k] = origin.x;
  packet.org_y[k] = origin.y;
  packet.org_z[k] = origin.z;
  packet.dir_x[k] = dir.x;
  packet.dir_y[k] = dir.y;
  packet.dir_z[k] = dir.z;
  packet.tnear[k] = tnear;
  packet.tfar[k] = tfar;
  packet.time[k] = 0.f;
  packet.mask[k] = mask;
  packet.id[k] = uint32_t(k);
  packet.flags[k] = 0;
}

// Lane k: a ray looking for its closest hit.
inline void setRay(RTCRayHit16& packet, int k, const vec3f& origin, const vec3f& dir,
                   float tnear = 0.f, float tfar = kInfinity, uint32_t mask = UINT32_MAX) {
  setRay(packet.ray, k, origin, dir, tnear, tfar, mask);
  packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
  packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
}

inline bool hasHit(const RTCRayHit16& packet, int k) {
  return packet.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
}

inline HitIds hitIds(const RTCRayHit16& packet, int k) {
  return {packet.hit.instID[0][k],
          packet.hit.geomID[k],
          packet.hit.primID[k],
          {packet.hit.u[k], packet.hit.v[k]},
          {packet.hit.Ng_x[k], packet.hit.Ng_y[k], packet.hit.Ng_z[k]}};
}

}  // namespace tracer
