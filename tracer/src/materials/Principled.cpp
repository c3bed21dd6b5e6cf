#include "materials/Principled.h"

#include "render/Sampling.h"
#include "texture/Texture2D.h"

namespace tracer {
namespace {

class Lambertian final : public Material {
 public:
  Lambertian(vec3f reflectance, std::shared_ptr<const TextureState> map)
      : reflectance_(reflectance), map_(std::move(map)) {}

  vec3f albedo(const SurfaceHit& hit) const override { return tinted(hit); }

  vec3f eval(const SurfaceHit& hit, vec3f, vec3f wi) const override {
    const float cosine = dot(wi, hit.shadingNormal);
    if (cosine <= 0.f || dot(wi, hit.geometricNormal) <= 0.f) return {};
    return tinted(hit) * (cosine / kPi);
  }

  float pdf(const SurfaceHit& hit, vec3f, vec3f wi) const override {
    return cosineHemispherePdf(dot(wi, hit.shadingNormal));
  }

  BsdfSample sample(const SurfaceHit& hit, vec3f, vec2f u) const override {
    BsdfSample s;
    const vec3f local = cosineSampleHemisphere(u);
    s.direction = Frame(hit.shadingNormal).toWorld(local);
    s.pdf = cosineHemispherePdf(local.z);
    // eval / pdf of a cosine-sampled Lambertian lobe is the reflectance itself, unless the
    // direction dips below the geometric surface.
    s.weight = dot(s.direction, hit.geometricNormal) > 0.f && s.pdf > 0.f ? tinted(hit) : vec3f{};
    return s;
  }

 private:
  vec3f tinted(const SurfaceHit& hit) const {
    vec3f r = reflectance_ * vec3f{hit.color.x, hit.color.y, hit.color.z};
    if (map_) {
      const vec4f t = map_->sample(hit.texcoord);
      r *= vec3f{std::clamp(t.x, 0.f, 1.f), std::clamp(t.y, 0.f, 1.f), std::clamp(t.z, 0.f, 1.f)};
    }
    return r;
  }
  vec3f reflectance_;
  std::shared_ptr<const TextureState> map_;  // null without a usable map_baseColor
};

}  // namespace

std::shared_ptr<const Material> makePrincipled(const Params& params) {
  const vec3f base = params.getVec3f("baseColor", {0.8f, 0.8f, 0.8f});
  const vec3f clamped{std::clamp(base.x, 0.f, 1.f), std::clamp(base.y, 0.f, 1.f),
                      std::clamp(base.z, 0.f, 1.f)};
  const auto* texture = params.get<Texture2D>("map_baseColor");
  auto map = texture ? texture->state() : nullptr;
  if (map && map->texels.empty()) map = nullptr;
  return std::make_shared<Lambertian>(clamped, std::move(map));
}

}  // namespace tracer
