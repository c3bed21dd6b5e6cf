#include "lights/HdriLight.h"

#include "core/FastMath.h"
#include "lights/Panorama.h"
#include "lights/UniformEnvironment.h"

namespace tracer {
namespace {

class HdriLight final : public LightLoops<HdriLight> {
 public:
  HdriLight(std::shared_ptr<const Panorama> panorama, vec3f up, vec3f direction, vec3f scale)
      : panorama_(std::move(panorama)), map_(*panorama_->map), distribution_(*panorama_->grid),
        scale_(scale), frame_(direction, up) {}

  LightSample sample(vec3f, vec2f u) const override {
    float uvPdf = 0.f;
    const vec2f uv = distribution_.sample(u, uvPdf);
    LightSample s;
    s.distance = kInfinity;
    const SinCos azimuth = fastSinCos(2.f * kPi * (uv.x - 0.5f));
    const SinCos elevation = fastSinCos(kPi * (uv.y - 0.5f));
    s.direction = frame_.forward * (elevation.cos * azimuth.cos) +
                  frame_.right * (elevation.cos * azimuth.sin) + frame_.up * elevation.sin;
    if (elevation.cos <= 0.f || uvPdf <= 0.f) return s;
    s.pdf = uvPdf / (2.f * kPi * kPi * elevation.cos);
    s.weight = radiance(uv) / s.pdf;
    return s;
  }

  vec3f eval(vec3f, vec3f direction, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (maxDistance < kInfinity) return {};
    const float forward = dot(direction, frame_.forward), right = dot(direction, frame_.right);
    const float up = dot(direction, frame_.up);
    const float across = std::sqrt(forward * forward + right * right);
    const vec2f uv{fastAtan2(right, forward) * (0.5f / kPi) + 0.5f,
                   fastAtan2(up, across) * (1.f / kPi) + 0.5f};
    const float cosElevation = across / std::sqrt(across * across + up * up);
    if (cosElevation > 0.f) pdf = distribution_.pdf(uv) / (2.f * kPi * kPi * cosElevation);
    return radiance(uv);
  }

  const Distribution2D& grid() const { return distribution_; }

 private:
  // The panorama's full-resolution level: an environment light uses no coarser one.
  vec3f radiance(vec2f uv) const {
    const vec4f t = map_.sample(uv);
    return vec3f{t.x, t.y, t.z} * scale_;
  }

  std::shared_ptr<const Panorama> panorama_;  // shared with other states over the same map
  const TextureState& map_;
  const Distribution2D& distribution_;
  vec3f scale_;
  ViewFrame frame_;
};

}  // namespace

std::shared_ptr<const Light> makeHdriLight(const Params& params) {
  const auto* texture = params.get<Texture2D>("map");
  auto map = texture ? texture->state() : nullptr;
  if (!map || map->texels.empty()) return nullptr;  // an hdri light without a map emits nothing
  auto panorama = panoramaOf(std::move(map));
  const vec3f scale = params.getVec3f("color", {1, 1, 1}) * params.getFloat("intensity", 1.f);
  // A sky of one colour needs neither its orientation nor importance sampling.
  std::shared_ptr<Light> light =
      panorama->singleColor
          ? makeUniformEnvironment(std::move(panorama), scale)
          : std::make_shared<HdriLight>(std::move(panorama), params.getVec3f("up", {0, 1, 0}),
                                        params.getVec3f("direction", {0, 0, 1}), scale);
  light->visible = params.getBool("visible", true);
  light->surroundsScene = true;
  light->atInfinity = true;
  return light;
}

const Distribution2D* importanceGrid(const Light& light) {
  const auto* hdri = dynamic_cast<const HdriLight*>(&light);
  return hdri ? &hdri->grid() : nullptr;
}

}  // namespace tracer
