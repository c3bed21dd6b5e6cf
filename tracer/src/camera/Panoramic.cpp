#include "camera/Panoramic.h"

namespace tracer {
namespace {

class PanoramicCamera final : public Camera {
 public:
  PanoramicCamera(vec3f position, const ViewFrame& frame) : position_(position), frame_(frame) {}

  void generateRays(const CameraSample* samples, int count, const RayLanes& rays) const override {
    for (int i = 0; i < count; ++i) {
      const vec2f s = toScreen(samples[i].image);
      const float azimuth = 2.f * kPi * (s.x - 0.5f), elevation = kPi * (s.y - 0.5f);
      const float c = std::cos(elevation);
      rays.set(i, position_,
               normalize(frame_.forward * (c * std::cos(azimuth)) +
                         frame_.right * (c * std::sin(azimuth)) + frame_.up * std::sin(elevation)));
    }
  }

 private:
  vec3f position_;
  ViewFrame frame_;
};

}  // namespace

std::shared_ptr<const Camera> makePanoramicCamera(const Params& params) {
  auto camera = std::make_shared<PanoramicCamera>(
      params.getVec3f("position", {0, 0, 0}),
      ViewFrame(params.getVec3f("direction", {0, 0, 1}), params.getVec3f("up", {0, 1, 0})));
  camera->imageStart = params.getVec2f("imageStart", {0, 0});
  camera->imageEnd = params.getVec2f("imageEnd", {1, 1});
  return camera;
}

}  // namespace tracer
