#include "camera/Perspective.h"

#include "core/Sampling.h"

namespace tracer {
namespace {

class PerspectiveCamera final : public Camera {
 public:
  PerspectiveCamera(vec3f position, const ViewFrame& frame, float aspect, float fovy,
                    float apertureRadius, float focusDistance)
      : position_(position), frame_(frame), apertureRadius_(apertureRadius),
        focusDistance_(focusDistance) {
    const float height = 2.f * std::tan(0.5f * fovy * kPi / 180.f);
    du_ = frame_.right * (height * aspect);
    dv_ = frame_.up * height;
    corner_ = frame_.forward - 0.5f * du_ - 0.5f * dv_;
  }

  void generateRays(const CameraSample* samples, int count, const RayLanes& rays) const override {
    if (apertureRadius_ <= 0.f) {
      // A pinhole: lanes apart, so the loop runs on vector registers.
      float* __restrict dx = rays.dx;
      float* __restrict dy = rays.dy;
      float* __restrict dz = rays.dz;
      for (int i = 0; i < count; ++i) {
        const vec2f s = toScreen(samples[i].image);
        const vec3f d = corner_ + du_ * s.x + dv_ * s.y;
        const float inverse = 1.f / std::sqrt(dot(d, d));
        dx[i] = d.x * inverse;
        dy[i] = d.y * inverse;
        dz[i] = d.z * inverse;
      }
      for (int i = 0; i < count; ++i) {
        rays.ox[i] = position_.x;
        rays.oy[i] = position_.y;
        rays.oz[i] = position_.z;
      }
      return;
    }
    for (int i = 0; i < count; ++i) {
      const vec2f s = toScreen(samples[i].image);
      const vec3f d = corner_ + du_ * s.x + dv_ * s.y;
      // Thin lens: every ray through the lens meets the others on the plane at focusDistance
      // along the view direction.
      const vec3f focus = position_ + d * focusDistance_;
      const vec2f lens = concentricSampleDisk(samples[i].lens);
      const vec3f origin = position_ + frame_.right * (lens.x * apertureRadius_) +
                           frame_.up * (lens.y * apertureRadius_);
      rays.set(i, origin, normalize(focus - origin));
    }
  }

 private:
  vec3f position_;
  ViewFrame frame_;
  float apertureRadius_, focusDistance_;
  vec3f du_, dv_, corner_;
};

}  // namespace

std::shared_ptr<const Camera> makePerspectiveCamera(const Params& params) {
  const float aspect = params.getFloat("aspect", 1.f);
  const float fovy = std::clamp(params.getFloat("fovy", 60.f), 1e-3f, 179.f);
  auto camera = std::make_shared<PerspectiveCamera>(
      params.getVec3f("position", {0, 0, 0}),
      ViewFrame(params.getVec3f("direction", {0, 0, 1}), params.getVec3f("up", {0, 1, 0})),
      std::isfinite(aspect) && aspect > 0.f ? aspect : 1.f, fovy,
      std::max(0.f, params.getFloat("apertureRadius", 0.f)),
      std::max(0.f, params.getFloat("focusDistance", 1.f)));
  camera->imageStart = params.getVec2f("imageStart", {0, 0});
  camera->imageEnd = params.getVec2f("imageEnd", {1, 1});
  camera->usesLens = params.getFloat("apertureRadius", 0.f) > 0.f;
  return camera;
}

}  // namespace tracer
