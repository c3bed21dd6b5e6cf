#include "materials/Principled.h"

#include "render/Sampling.h"
#include "texture/Texture2D.h"

namespace tracer {
namespace {

class Lambertian final : public Material {
 public:
  Lambertian(vec3f reflectance, std::shared_ptr<const TextureState> map, vec3f emitted,
             std::shared_ptr<const TextureState> emissiveMap)
      : reflectance_(reflectance), map_(std::move(map)), emitted_(emitted),
        emissiveMap_(std::move(emissiveMap)) {}

  // Both faces emit: the host's light-emitting surfaces have no preferred side.
  vec3f emission(const SurfaceHit& hit, vec3f) const override {
    if (!emissiveMap_) return emitted_;
    const vec4f t = emissiveMap_->sample(hit.texcoord);
    return emitted_ * vec3f{std::max(t.x, 0.f), std::max(t.y, 0.f), std::max(t.z, 0.f)};
  }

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
  vec3f emitted_;
  std::shared_ptr<const TextureState> emissiveMap_;
};

std::shared_ptr<const TextureState> usableMap(const Params& params, const char* name) {
  const auto* texture = params.get<Texture2D>(name);
  auto map = texture ? texture->state() : nullptr;
  return map && !map->texels.empty() ? map : nullptr;
}

}  // namespace

std::shared_ptr<const Material> makePrincipled(const Params& params) {
  const vec3f base = params.getVec3f("baseColor", {0.8f, 0.8f, 0.8f});
  const vec3f clamped{std::clamp(base.x, 0.f, 1.f), std::clamp(base.y, 0.f, 1.f),
                      std::clamp(base.z, 0.f, 1.f)};
  const vec3f emitted = params.getVec3f("emissiveColor", {0, 0, 0}) *
                        std::max(0.f, params.getFloat("intensity", 1.f));
  return std::make_shared<Lambertian>(clamped, usableMap(params, "map_baseColor"), emitted,
                                      usableMap(params, "map_emissiveColor"));
}

}  // namespace tracer
