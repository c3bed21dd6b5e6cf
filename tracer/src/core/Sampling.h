// Random numbers and the warps from the unit square used by cameras, materials and lights.
#pragma once

#include <cstdint>

#include "core/FastMath.h"

namespace tracer {

// A small PCG generator seeded by pixel and frame, so that a frame is reproducible whatever
// thread renders which tile.
class Random {
 public:
  Random() = default;
  Random(uint32_t pixel, uint32_t frame) {
    state_ = mix(uint64_t(pixel) * 0x9E3779B97F4A7C15ull ^ (uint64_t(frame) << 32 | frame));
    next();
  }
  uint32_t next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t shifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
  }
  // Uniform in [0, 1).
  float uniform() { return float(next() >> 8) * 0x1p-24f; }
  vec2f uniform2() {
    const float a = uniform();
    return {a, uniform()};
  }

 private:
  static uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
  }
  uint64_t state_ = 0;
};

inline vec2f concentricSampleDisk(vec2f u) {
  const float a = 2.f * u.x - 1.f, b = 2.f * u.y - 1.f;
  if (a == 0.f && b == 0.f) return {0.f, 0.f};
  float r, phi;
  if (a * a > b * b) {
    r = a;
    phi = (kPi / 4.f) * (b / a);
  } else {
    r = b;
    phi = (kPi / 2.f) - (kPi / 4.f) * (a / b);
  }
  const SinCos t = fastSinCos(phi);
  return {r * t.cos, r * t.sin};
}

// Cosine-weighted direction around +z: a point on the unit disc by polar coordinates (no
// division or unpredictable branch, unlike the concentric map), lifted onto the hemisphere.
inline vec3f cosineSampleHemisphere(vec2f u) {
  const float r = std::sqrt(u.x);
  const SinCos phi = fastSinCos(2.f * kPi * u.y);
  return {r * phi.cos, r * phi.sin, std::sqrt(std::max(0.f, 1.f - u.x))};
}
inline float cosineHemispherePdf(float cosTheta) { return cosTheta > 0.f ? cosTheta / kPi : 0.f; }

// Uniform direction in the cone of half-angle acos(cosMax) around +z.
inline vec3f uniformSampleCone(vec2f u, float cosMax) {
  const float cosTheta = 1.f - u.x * (1.f - cosMax);
  const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
  const SinCos phi = fastSinCos(2.f * kPi * u.y);
  return {phi.cos * sinTheta, phi.sin * sinTheta, cosTheta};
}
inline float uniformConePdf(float cosMax) { return 1.f / (2.f * kPi * (1.f - cosMax)); }

inline float powerHeuristic(float pdfA, float pdfB) {
  const float a = pdfA * pdfA, b = pdfB * pdfB;
  return a + b > 0.f ? a / (a + b) : 0.f;
}

}  // namespace tracer
