// Small vector and affine types for the tracer's inner loops. Plain structs of floats so that
// they copy into Embree's SoA packets and the OSPRay parameter layouts without conversion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tracer {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kInfinity = INFINITY;

struct vec2f {
  float x = 0, y = 0;
};

struct vec3f {
  float x = 0, y = 0, z = 0;
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct vec4f {
  float x = 0, y = 0, z = 0, w = 0;
};

struct vec3ui {
  uint32_t x = 0, y = 0, z = 0;
};

inline vec3f operator+(vec3f a, vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3f operator-(vec3f a, vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3f operator-(vec3f a) { return {-a.x, -a.y, -a.z}; }
inline vec3f operator*(vec3f a, vec3f b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline vec3f operator*(vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec3f operator*(float s, vec3f a) { return a * s; }
inline vec3f operator/(vec3f a, float s) { return a * (1.f / s); }
inline vec3f& operator+=(vec3f& a, vec3f b) { return a = a + b; }
inline vec3f& operator*=(vec3f& a, vec3f b) { return a = a * b; }
inline vec3f& operator*=(vec3f& a, float s) { return a = a * s; }

inline float dot(vec3f a, vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3f cross(vec3f a, vec3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(vec3f a) { return std::sqrt(dot(a, a)); }
inline vec3f normalize(vec3f a) {
  const float l2 = dot(a, a);
  return l2 > 0.f ? a * (1.f / std::sqrt(l2)) : a;
}
inline float maxComponent(vec3f a) { return std::max(a.x, std::max(a.y, a.z)); }
inline float luminance(vec3f c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }
inline bool isBlack(vec3f c) { return c.x <= 0.f && c.y <= 0.f && c.z <= 0.f; }

// Right-handed orthonormal basis around n (n itself is the third axis).
struct Frame {
  vec3f t, b, n;
  explicit Frame(vec3f normal) : n(normal) {
    const float sign = std::copysign(1.f, n.z);
    const float a = -1.f / (sign + n.z);
    const float c = n.x * n.y * a;
    t = {1.f + sign * n.x * n.x * a, sign * c, -sign * n.x};
    b = {c, sign + n.y * n.y * a, -n.y};
  }
  vec3f toWorld(vec3f v) const { return t * v.x + b * v.y + n * v.z; }
  vec3f toLocal(vec3f v) const { return {dot(v, t), dot(v, b), dot(v, n)}; }
};

// The orthonormal frame of a view "direction" and "up" hint (right-handed: right = forward x
// up). Degenerate input still gives a frame: a zero direction looks along +z, and an up hint
// along the direction is replaced by any perpendicular.
struct ViewFrame {
  ViewFrame(vec3f direction, vec3f upHint) {
    forward = normalize(direction);
    if (dot(forward, forward) == 0.f) forward = {0, 0, 1};
    right = cross(forward, normalize(upHint));
    if (dot(right, right) < 1e-12f) right = Frame(forward).t;
    right = normalize(right);
    up = cross(right, forward);
  }
  vec3f forward, right, up;
};

// OSPRay's affine3f: the three columns of the linear part, then the translation.
struct affine3f {
  vec3f vx{1, 0, 0}, vy{0, 1, 0}, vz{0, 0, 1}, p{0, 0, 0};

  vec3f xfmVector(vec3f v) const { return vx * v.x + vy * v.y + vz * v.z; }
  vec3f xfmPoint(vec3f v) const { return xfmVector(v) + p; }
};

// Transforms normals by the inverse transpose of the linear part. Its columns are the cross
// products of the other two columns, scaled by 1/det; the size of that scale is dropped because
// normals are renormalised after use, its sign is kept: a mirroring transform turns the winding
// of its faces over, and only the normal it transforms still points to the outside.
inline affine3f normalTransform(const affine3f& m) {
  const float sign = dot(m.vx, cross(m.vy, m.vz)) < 0.f ? -1.f : 1.f;
  affine3f n;
  n.vx = cross(m.vy, m.vz) * sign;
  n.vy = cross(m.vz, m.vx) * sign;
  n.vz = cross(m.vx, m.vy) * sign;
  n.p = {0, 0, 0};
  return n;
}

}  // namespace tracer
