#include "materials/Luminous.h"

#include "materials/TextureMap.h"

namespace tracer {
namespace {

class Luminous final : public Material {
 public:
  Luminous(vec3f radiance, std::shared_ptr<const TextureState> map, float transparency)
      : radiance_(radiance), map_(std::move(map)), transparency_(transparency) {}

  vec3f emission(const SurfaceHit& hit, vec3f) const override {
    return radiance_ * (1.f - transparency_) * mapRadiance(map_.get(), hit);
  }
  vec3f albedo(const SurfaceHit&) const override { return {}; }
  void prepare(const SurfaceHit&, vec3f, BsdfScratch&) const override {}
  vec3f eval(const SurfaceHit&, const BsdfScratch&, vec3f, float& pdf) const override {
    pdf = 0.f;
    return {};
  }

  BsdfSample sample(const SurfaceHit&, vec3f wo, const BsdfScratch&, vec2f, float) const override {
    BsdfSample s;
    if (transparency_ <= 0.f) return s;
    s.direction = -wo;
    s.weight = vec3f{1, 1, 1} * transparency_;
    s.pdf = 1.f;
    s.specular = true;
    s.straight = true;
    return s;
  }
  vec3f straightTransmission(const SurfaceHit&, vec3f) const override {
    return vec3f{1, 1, 1} * transparency_;
  }
  bool transmitsStraight() const override { return transparency_ > 0.f; }

 private:
  vec3f radiance_;
  std::shared_ptr<const TextureState> map_;
  float transparency_;
};

}  // namespace

std::shared_ptr<const Material> makeLuminous(const Params& params) {
  const float intensity = params.getFloat("intensity", 1.f);
  const float transparency = params.getFloat("transparency", 0.f);
  return std::make_shared<Luminous>(
      params.getVec3f("color", {1, 1, 1}) * (std::isfinite(intensity) ? std::max(intensity, 0.f) : 0.f),
      usableMap(params, "map_color"),
      std::isfinite(transparency) ? std::clamp(transparency, 0.f, 1.f) : 0.f);
}

}  // namespace tracer
