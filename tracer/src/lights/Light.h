// Lights. A light is a small sampling interface; each type ("hdri", "distant", ...) lives in
// its own file and is registered by its type name in LightRegistry.cpp. The API object
// commits by asking the registry to build the light from its parameters.
#pragma once

#include <memory>
#include <string>

#include "core/TypeTable.h"

namespace tracer {

struct LightSample {
  vec3f direction;          // from the shaded point toward the light
  float distance = 0.f;     // to the light, infinity for lights at infinity
  vec3f weight;             // radiance / pdf
  float pdf = 0.f;          // solid angle; infinity for a delta light (no MIS)
};

class Light {
 public:
  virtual ~Light() = default;
  virtual LightSample sample(vec3f position, vec2f u) const = 0;
  // A round of samples at count points: out[i] = sample(points[i], u[i]). Lights derive from
  // LightLoops below, which runs that loop with their own sample() inlined instead of a
  // virtual call per point.
  virtual void sampleAll(const vec3f* points, const vec2f* u, LightSample* out,
                         int count) const = 0;
  // Radiance arriving along the ray (origin, direction) from this light when nothing blocks it
  // before maxDistance, and the solid-angle pdf with which sample() would have chosen the
  // direction. Zero for lights a ray cannot hit.
  virtual vec3f eval(vec3f origin, vec3f direction, float maxDistance, float& pdf) const = 0;
  // Whether camera rays see the light itself.
  bool visible = true;
  // An environment seen in every direction: where it is visible it replaces the renderer's
  // background colour.
  bool surroundsScene = false;
  // Only a ray that meets no surface reaches it (distant and environment lights): the kernels
  // skip it for rays that hit something.
  bool atInfinity = false;
  // Its radiance is the same in every direction (a sky of one colour): any BSDF's own samples
  // find it at least as well as light samples do (for a diffuse surface, they meet the cosine
  // exactly), so the kernels leave it to the BSDF rays wherever a path goes on.
  bool sameInEveryDirection = false;
};

// The base of every light type: sampleAll() through the type's own sample().
template <typename Derived>
class LightLoops : public Light {
 public:
  void sampleAll(const vec3f* points, const vec2f* u, LightSample* out,
                 int count) const final {
    const Derived& light = static_cast<const Derived&>(*this);
    for (int i = 0; i < count; ++i) out[i] = light.Derived::sample(points[i], u[i]);
  }
};

const TypeTable<Light>& lightTypes();
using LightObject = TypedObject<Light, OSP_LIGHT, lightTypes>;

}  // namespace tracer
