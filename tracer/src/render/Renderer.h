// Renderer "pathtracer". Parameters: "lightSamples" (light samples per path vertex; negative:
// one for every light), "roulettePathLength" (bounces before Russian roulette), "maxPathLength",
// "pixelFilter" (0 point, 1 box, others a Gaussian of 0.5 pixel), "backgroundColor" (RGBA seen
// where camera rays escape), "mipMapBias" (the texture pyramid level every lookup uses), "material" (the
// list that uint per-primitive material indices refer to) and "primaryOnly" (an extension for
// benchmarks: camera rays only, shaded by base colour times the cosine to the viewer).
#pragma once

#include <vector>

#include "core/Object.h"
#include "materials/Material.h"

namespace tracer {

struct RendererState {
  int lightSamples = -1;
  int roulettePathLength = 5;
  int maxPathLength = 20;
  uint32_t pixelFilter = 2;
  vec4f backgroundColor{0, 0, 0, 0};
  float mipMapBias = 0.f;
  bool primaryOnly = false;
  std::vector<Ref<MaterialObject>> materials;  // null entries keep their position
};

class Renderer : public Object {
 public:
  Renderer();
  std::shared_ptr<const RendererState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<RendererState> state_;
};

}  // namespace tracer
