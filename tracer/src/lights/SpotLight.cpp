#include "lights/SpotLight.h"

#include "lights/SphereLight.h"
#include "core/Sampling.h"

namespace tracer {
namespace {

class SpotLight final : public LightLoops<SpotLight> {
 public:
  SpotLight(vec3f position, vec3f direction, float cosOuter, float cosInner, float radius,
            vec3f intensity)
      : position_(position), frame_(direction), cosOuter_(cosOuter), cosInner_(cosInner),
        radius_(radius), intensity_(intensity) {}

  LightSample sample(vec3f P, vec2f u) const override {
    LightSample s;
    vec3f point = position_;
    float areaPdf = 0.f;
    if (radius_ > 0.f) {
      const vec2f disc = concentricSampleDisk(u);
      point = position_ + frame_.t * (disc.x * radius_) + frame_.b * (disc.y * radius_);
      areaPdf = 1.f / (kPi * radius_ * radius_);
    }
    const vec3f toLight = point - P;
    const float d2 = dot(toLight, toLight);
    if (d2 <= 0.f) return s;
    const float d = std::sqrt(d2);
    s.direction = toLight / d;
    s.distance = d;
    const float cosLight = -dot(s.direction, frame_.n);
    const vec3f I = intensity_ * falloff(cosLight);
    if (radius_ <= 0.f) {
      s.weight = I / d2;
      s.pdf = kInfinity;
      return s;
    }
    if (cosLight <= 0.f) return s;
    // The disc's radiance gives the axis intensity I over its area, falling with the cosine.
    s.pdf = areaPdf * d2 / cosLight;
    s.weight = radiance(I) / s.pdf;
    return s;
  }

  vec3f eval(vec3f origin, vec3f direction, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (radius_ <= 0.f) return {};
    const float cosLight = -dot(direction, frame_.n);
    if (cosLight <= 0.f) return {};
    const float t = dot(position_ - origin, frame_.n) / dot(direction, frame_.n);
    if (!(t > 0.f && t < maxDistance)) return {};
    const vec3f offset = origin + direction * t - position_;
    if (dot(offset, offset) > radius_ * radius_) return {};
    pdf = (t * t / cosLight) / (kPi * radius_ * radius_);
    return radiance(intensity_ * falloff(cosLight));
  }

 private:
  float falloff(float cosAngle) const {
    if (cosAngle <= cosOuter_) return 0.f;
    if (cosAngle >= cosInner_) return 1.f;
    const float t = (cosAngle - cosOuter_) / (cosInner_ - cosOuter_);
    return t * t * (3.f - 2.f * t);
  }
  vec3f radiance(vec3f axisIntensity) const {
    return axisIntensity / (kPi * radius_ * radius_);
  }

  vec3f position_;
  Frame frame_;  // n along the light's direction of travel
  float cosOuter_, cosInner_, radius_;
  vec3f intensity_;
};

}  // namespace

std::shared_ptr<const Light> makeSpotLight(const Params& params) {
  const vec3f direction = normalize(params.getVec3f("direction", {0, 0, 1}));
  if (dot(direction, direction) == 0.f) return nullptr;
  const float toRadians = kPi / 180.f;
  const float halfOpening =
      0.5f * std::clamp(params.getFloat("openingAngle", 180.f), 0.f, 360.f) * toRadians;
  const float penumbra =
      std::clamp(params.getFloat("penumbraAngle", 5.f) * toRadians, 0.f, halfOpening);
  const float cosOuter = std::cos(std::min(halfOpening, kPi));
  const float cosInner = std::cos(std::max(0.f, halfOpening - penumbra));
  const float coneSolidAngle = 2.f * kPi * (1.f - cosOuter);
  auto light = std::make_shared<SpotLight>(
      params.getVec3f("position", {0, 0, 0}), direction, cosOuter,
      std::max(cosInner, cosOuter + 1e-6f), std::max(0.f, params.getFloat("radius", 0.f)),
      radiantIntensity(params, std::max(coneSolidAngle, 1e-6f)));
  light->visible = params.getBool("visible", true);
  return light;
}

}  // namespace tracer
