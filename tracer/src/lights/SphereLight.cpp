#include "lights/SphereLight.h"

#include "core/Sampling.h"

namespace tracer {
namespace {

class SphereLight final : public LightLoops<SphereLight> {
 public:
  SphereLight(vec3f position, float radius, vec3f intensity)
      : position_(position), radius_(radius), intensity_(intensity),
        radiance_(radius > 0.f ? intensity / (kPi * radius * radius) : vec3f{}) {}

  LightSample sample(vec3f P, vec2f u) const override {
    LightSample s;
    const vec3f toCentre = position_ - P;
    const float d2 = dot(toCentre, toCentre);
    if (d2 <= radius_ * radius_) return s;  // inside the light: it does not light the point
    const float d = std::sqrt(d2);
    const vec3f axis = toCentre / d;
    if (radius_ <= 0.f) {
      s.direction = axis;
      s.distance = d;
      s.weight = intensity_ / d2;
      s.pdf = kInfinity;
      return s;
    }
    // Uniform directions in the cone the sphere subtends.
    const float sinMax2 = radius_ * radius_ / d2;
    const float cosMax = std::sqrt(std::max(0.f, 1.f - sinMax2));
    s.direction = Frame(axis).toWorld(uniformSampleCone(u, cosMax));
    s.distance = hitDistance(P, s.direction);
    s.pdf = uniformConePdf(cosMax);
    s.weight = radiance_ / s.pdf;
    return s;
  }

  vec3f eval(vec3f origin, vec3f direction, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (radius_ <= 0.f) return {};
    const float t = hitDistance(origin, direction);
    if (!(t < maxDistance)) return {};
    const vec3f toCentre = position_ - origin;
    const float d2 = dot(toCentre, toCentre);
    const float cosMax = std::sqrt(std::max(0.f, 1.f - radius_ * radius_ / d2));
    pdf = uniformConePdf(cosMax);
    return radiance_;
  }

 private:
  // Distance along the ray to the sphere's near side; infinity when the ray misses it.
  float hitDistance(vec3f origin, vec3f direction) const {
    const vec3f oc = origin - position_;
    const float b = dot(oc, direction);
    const float c = dot(oc, oc) - radius_ * radius_;
    const float disc = b * b - c;
    if (disc < 0.f || c <= 0.f) return kInfinity;
    const float t = -b - std::sqrt(disc);
    return t > 0.f ? t : kInfinity;
  }

  vec3f position_;
  float radius_;
  vec3f intensity_, radiance_;
};

}  // namespace

vec3f radiantIntensity(const Params& params, float solidAngle) {
  const vec3f value = params.getVec3f("color", {1, 1, 1}) * params.getFloat("intensity", 1.f);
  const uint32_t quantity =
      params.getUInt("intensityQuantity", OSP_INTENSITY_QUANTITY_INTENSITY);
  return quantity == OSP_INTENSITY_QUANTITY_POWER ? value / solidAngle : value;
}

std::shared_ptr<const Light> makeSphereLight(const Params& params) {
  const float radius = std::max(0.f, params.getFloat("radius", 0.f));
  vec3f intensity = radiantIntensity(params, 4.f * kPi);
  if (radius > 0.f && params.getUInt("intensityQuantity", OSP_INTENSITY_QUANTITY_INTENSITY) ==
                          OSP_INTENSITY_QUANTITY_RADIANCE)
    intensity = intensity * (kPi * radius * radius);
  auto light = std::make_shared<SphereLight>(params.getVec3f("position", {0, 0, 0}), radius,
                                             intensity);
  light->visible = params.getBool("visible", true);
  return light;
}

}  // namespace tracer
