// The pieces every glossy lobe shares: the GGX (Trowbridge-Reitz) normal distribution with
// Smith's separable shadowing, sampling of its visible normals, and Fresnel terms. All
// directions are in the local shading frame (z along the normal).
#pragma once

#include "core/FastMath.h"

namespace tracer::microfacet {

// Roughness is perceptual; alpha = roughness^2, kept away from zero so the density stays finite.
// Below kSmoothAlpha a lobe is treated as a perfect mirror or refraction instead.
constexpr float kSmoothAlpha = 1e-3f;
inline float alphaOf(float roughness) { return std::max(roughness * roughness, 0.f); }

inline float D(vec3f m, float alpha) {
  if (m.z <= 0.f) return 0.f;
  const float a2 = alpha * alpha;
  const float t = m.z * m.z * (a2 - 1.f) + 1.f;
  return a2 / (kPi * t * t);
}

inline float lambda(vec3f w, float alpha) {
  const float c2 = w.z * w.z;
  if (c2 <= 0.f) return kInfinity;
  const float t2 = std::max(0.f, 1.f - c2) / c2;
  return 0.5f * (std::sqrt(1.f + alpha * alpha * t2) - 1.f);
}
inline float G1(vec3f w, float alpha) { return 1.f / (1.f + lambda(w, alpha)); }
inline float G2(vec3f wo, vec3f wi, float alpha) {
  return 1.f / (1.f + lambda(wo, alpha) + lambda(wi, alpha));
}

// Density of the visible normal m seen from wo (wo.z > 0): G1(wo) max(0, wo.m) D(m) / wo.z.
inline float visibleNormalPdf(vec3f wo, vec3f m, float alpha) {
  const float c = dot(wo, m);
  return c > 0.f ? G1(wo, alpha) * c * D(m, alpha) / wo.z : 0.f;
}

// Heitz's sampling of the visible normals from wo (wo.z > 0).
inline vec3f sampleVisibleNormal(vec3f wo, float alpha, vec2f u) {
  const vec3f vh = normalize(vec3f{alpha * wo.x, alpha * wo.y, wo.z});
  const float len2 = vh.x * vh.x + vh.y * vh.y;
  const vec3f t1 = len2 > 0.f ? vec3f{-vh.y, vh.x, 0.f} * (1.f / std::sqrt(len2)) : vec3f{1, 0, 0};
  const vec3f t2 = cross(vh, t1);
  const float r = std::sqrt(u.x);
  const SinCos phi = fastSinCos(2.f * kPi * u.y);
  const float p1 = r * phi.cos;
  float p2 = r * phi.sin;
  const float s = 0.5f * (1.f + vh.z);
  p2 = (1.f - s) * std::sqrt(std::max(0.f, 1.f - p1 * p1)) + s * p2;
  const vec3f nh = t1 * p1 + t2 * p2 + vh * std::sqrt(std::max(0.f, 1.f - p1 * p1 - p2 * p2));
  return normalize(vec3f{alpha * nh.x, alpha * nh.y, std::max(1e-6f, nh.z)});
}

inline vec3f reflect(vec3f w, vec3f m) { return m * (2.f * dot(w, m)) - w; }

// Refraction of w about m for eta = n_incident / n_transmitted; false on total internal
// reflection. w and m on the same side.
inline bool refract(vec3f w, vec3f m, float eta, vec3f& out) {
  const float c = dot(w, m);
  const float s2 = eta * eta * std::max(0.f, 1.f - c * c);
  if (s2 >= 1.f) return false;
  out = m * (eta * c - std::sqrt(1.f - s2)) - w * eta;
  return true;
}

// Unpolarised Fresnel reflectance of a dielectric; cosI on the incident side, eta as above.
inline float fresnelDielectric(float cosI, float eta) {
  cosI = std::clamp(cosI, 0.f, 1.f);
  const float s2 = eta * eta * (1.f - cosI * cosI);
  if (s2 >= 1.f) return 1.f;
  const float cosT = std::sqrt(1.f - s2);
  const float rs = (eta * cosI - cosT) / (eta * cosI + cosT);
  const float rp = (cosI - eta * cosT) / (cosI + eta * cosT);
  return 0.5f * (rs * rs + rp * rp);
}

// Reflectance of a thin slab: both faces reflect, and light bounces between them.
inline float thinSlabReflectance(float cosI, float eta) {
  const float f = fresnelDielectric(cosI, eta);
  return f < 1.f ? 2.f * f / (1.f + f) : 1.f;
}

inline vec3f fresnelSchlick(vec3f f0, float cosI) {
  const float m = std::clamp(1.f - cosI, 0.f, 1.f);
  const float m5 = (m * m) * (m * m) * m;
  return f0 + (vec3f{1, 1, 1} - f0) * m5;
}

}  // namespace tracer::microfacet
