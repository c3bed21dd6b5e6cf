// Trigonometry for the inner loops, without libm's calls and special-case handling: the
// environment light converts between directions and panorama coordinates at every light
// sample and every escaped ray. Polynomials after Cephes' single-precision ones on a reduced
// range; all branches are selects. Errors stay within a few 1e-7 (absolute, radians or unit
// values), far below a texel of the largest panorama; tests check the bounds.
#pragma once

#include <cmath>

#include "core/Math.h"

namespace tracer {

struct SinCos {
  float sin, cos;
};

// For |x| up to a few pi (the callers pass angles in [-pi, pi]).
inline SinCos fastSinCos(float x) {
  // x = q pi/2 + r with |r| <= pi/4; pi/2 split in two parts so r keeps its precision.
  const float scaled = x * (2.f / kPi);
  const float q = float(int(scaled + (scaled < 0.f ? -0.5f : 0.5f)));  // nearest, ties away
  const float r = (x - q * 1.5707963705062866f) - q * -4.371139000186243e-8f;
  const float z = r * r;
  const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
  const float c =
      ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
      0.5f * z + 1.f;
  const int quadrant = int(q) & 3;
  const float sinR = quadrant & 1 ? c : s, cosR = quadrant & 1 ? s : c;
  return {quadrant & 2 ? -sinR : sinR, (quadrant + 1) & 2 ? -cosR : cosR};
}

// atan2(y, x) in [-pi, pi], with atan2's signs (y = -0 and x < 0 give -pi); 0 for (0, 0).
inline float fastAtan2(float y, float x) {
  const float ax = std::abs(x), ay = std::abs(y);
  const float big = std::max(ax, ay), small = std::min(ax, ay);
  const float a = big > 0.f ? small / big : 0.f;  // in [0, 1]
  // Above tan(pi/8), atan(a) = pi/4 + atan((a - 1) / (a + 1)).
  const bool upper = a > 0.41421356237309503f;
  const float t = upper ? (a - 1.f) / (a + 1.f) : a;
  const float z = t * t;
  float angle =
      (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
       3.33329491539e-1f) * z * t + t + (upper ? kPi / 4.f : 0.f);
  angle = ay > ax ? kPi / 2.f - angle : angle;
  angle = x < 0.f ? kPi - angle : angle;
  return std::copysign(angle, y);
}

}  // namespace tracer
