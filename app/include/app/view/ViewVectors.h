// Small conversions between the engine's float[3] records and Eigen vectors, shared by the
// navigation and zoom steps.
#pragma once

#include <Eigen/Core>
#include <cmath>

#include "engine/CameraHelpers.h"

namespace view {

inline Eigen::Vector3f ToVector(const float v[3]) { return {v[0], v[1], v[2]}; }

inline void StoreVector(const Eigen::Vector3f& v, float out[3]) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

// A zero vector stays as it is: a degenerate camera moves nothing rather than becoming NaN.
inline Eigen::Vector3f NormalisedOrSame(const Eigen::Vector3f& v) {
  const float squared = v.squaredNorm();
  return squared > 0.0f ? Eigen::Vector3f(v / std::sqrt(squared)) : v;
}

// A point picked in the path tracer's frame (metres, Y up) in the host's (inches, Z up).
inline Eigen::Vector3f HostPointOfPick(const float worldPosition[3]) {
  return engine::YuToZu(ToVector(worldPosition) * 39.37008f);
}

}  // namespace view
