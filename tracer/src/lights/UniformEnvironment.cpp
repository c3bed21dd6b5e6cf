#include "lights/UniformEnvironment.h"

#include "core/FastMath.h"

namespace tracer {
namespace {

constexpr float kSpherePdf = 1.f / (4.f * kPi);

class UniformEnvironment final : public LightLoops<UniformEnvironment> {
 public:
  UniformEnvironment(std::shared_ptr<const Panorama> panorama, vec3f scale)
      : panorama_(std::move(panorama)), scale_(scale) {
    sameInEveryDirection = true;
  }

  LightSample sample(vec3f, vec2f u) const override {
    const float z = 1.f - 2.f * u.x;
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    const SinCos phi = fastSinCos(2.f * kPi * u.y);
    LightSample s;
    s.direction = {r * phi.cos, r * phi.sin, z};
    s.distance = kInfinity;
    s.pdf = kSpherePdf;
    s.weight = radiance() * (1.f / kSpherePdf);
    return s;
  }

  vec3f eval(vec3f, vec3f, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (maxDistance < kInfinity) return {};
    pdf = kSpherePdf;
    return radiance();
  }

 private:
  vec3f radiance() const {
    const vec4f t = panorama_->map->texels[0];
    return vec3f{t.x, t.y, t.z} * scale_;
  }

  std::shared_ptr<const Panorama> panorama_;  // shared with other states over the same map
  vec3f scale_;
};

}  // namespace

std::shared_ptr<Light> makeUniformEnvironment(std::shared_ptr<const Panorama> panorama,
                                              vec3f scale) {
  return std::make_shared<UniformEnvironment>(std::move(panorama), scale);
}

}  // namespace tracer
