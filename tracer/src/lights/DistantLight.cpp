#include "lights/DistantLight.h"

#include "core/Sampling.h"

namespace tracer {
namespace {

class DistantLight final : public LightLoops<DistantLight> {
 public:
  DistantLight(vec3f towardLight, float cosHalfAngle, vec3f radiance, vec3f irradiance)
      : frame_(towardLight), cosHalfAngle_(cosHalfAngle), radiance_(radiance),
        pdf_(isDelta() ? kInfinity : uniformConePdf(cosHalfAngle)),
        sampleWeight_(isDelta() ? irradiance : radiance / pdf_) {}

  LightSample sample(vec3f, vec2f u) const override {
    LightSample s;
    s.distance = kInfinity;
    s.direction = isDelta() ? frame_.n : frame_.toWorld(uniformSampleCone(u, cosHalfAngle_));
    s.weight = sampleWeight_;
    s.pdf = pdf_;
    return s;
  }

  vec3f eval(vec3f, vec3f direction, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (isDelta() || maxDistance < kInfinity || dot(direction, frame_.n) < cosHalfAngle_)
      return {};
    pdf = pdf_;
    return radiance_;
  }

 private:
  bool isDelta() const { return cosHalfAngle_ >= 1.f; }

  Frame frame_;  // n points from the scene toward the light
  float cosHalfAngle_;
  vec3f radiance_;
  float pdf_;           // of a sample's direction: infinity for a delta light (no MIS)
  vec3f sampleWeight_;  // radiance / pdf, or the irradiance of a delta light
};

}  // namespace

std::shared_ptr<const Light> makeDistantLight(const Params& params) {
  const vec3f direction = normalize(params.getVec3f("direction", {0, 0, 1}));
  if (dot(direction, direction) == 0.f) return nullptr;
  const vec3f power = params.getVec3f("color", {1, 1, 1}) * params.getFloat("intensity", 1.f);
  const float halfAngle =
      std::clamp(params.getFloat("angularDiameter", 0.f), 0.f, 180.f) * 0.5f * kPi / 180.f;
  const float cosHalf = std::cos(halfAngle);
  const float sin2 = 1.f - cosHalf * cosHalf;
  const bool givenAsRadiance =
      params.getUInt("intensityQuantity", OSP_INTENSITY_QUANTITY_IRRADIANCE) ==
      OSP_INTENSITY_QUANTITY_RADIANCE;
  vec3f radiance, irradiance;
  if (givenAsRadiance) {
    radiance = power;
    irradiance = power * (kPi * sin2);
  } else {
    // A disc of radiance L subtending half-angle a gives the irradiance L pi sin^2(a) on a
    // surface facing it.
    irradiance = power;
    radiance = sin2 > 0.f ? power / (kPi * sin2) : vec3f{};
  }
  auto light = std::make_shared<DistantLight>(-direction, cosHalf, radiance, irradiance);
  light->visible = params.getBool("visible", true);
  light->atInfinity = true;
  return light;
}

}  // namespace tracer
