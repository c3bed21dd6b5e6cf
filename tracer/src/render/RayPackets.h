// Filling and reading lanes of Embree's 16-wide packets.
#pragma once

#include <embree3/rtcore.h>

#include "render/HitSurface.h"

namespace tracer {

// The origin and direction of a packet's lanes, written in place (by a camera).
inline RayLanes rayLanes(RTCRay16& packet) {
  return {packet.org_x, packet.org_y, packet.org_z, packet.dir_x, packet.dir_y, packet.dir_z};
}

// Lane k, its origin and direction already written: a ray over [tnear, tfar] that sees the
// geometries of `mask`.
inline void setRayExtent(RTCRay16& packet, int k, float tnear, float tfar,
                         uint32_t mask = UINT32_MAX) {
  packet.tnear[k] = tnear;
  packet.tfar[k] = tfar;
  packet.time[k] = 0.f;
  packet.mask[k] = mask;
  packet.id[k] = uint32_t(k);
  packet.flags[k] = 0;
}

// Lane k: a ray from origin along dir over [tnear, tfar] that sees the geometries of `mask`.
inline void setRay(RTCRay16& packet, int k, const vec3f& origin, const vec3f& dir, float tnear,
                   float tfar, uint32_t mask = UINT32_MAX) {
  rayLanes(packet).set(k, origin, dir);
  setRayExtent(packet, k, tnear, tfar, mask);
}

// Lane k of a packet looking for closest hits, its origin and direction already written.
inline void setRayExtent(RTCRayHit16& packet, int k, float tnear = 0.f, float tfar = kInfinity,
                         uint32_t mask = UINT32_MAX) {
  setRayExtent(packet.ray, k, tnear, tfar, mask);
  packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
  packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
}

// Lane k: a ray looking for its closest hit.
inline void setRay(RTCRayHit16& packet, int k, const vec3f& origin, const vec3f& dir,
                   float tnear = 0.f, float tfar = kInfinity, uint32_t mask = UINT32_MAX) {
  rayLanes(packet.ray).set(k, origin, dir);
  setRayExtent(packet, k, tnear, tfar, mask);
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
