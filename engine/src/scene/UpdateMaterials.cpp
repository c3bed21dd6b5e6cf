// The light-emitting-materials factor, applied on the rendering thread whenever the light
// factors change and after every preparation.
#include <algorithm>

#include "OspExport.h"
#include "engine/Scene.h"

namespace engine {

void Scene::UpdateMaterials(const LightFactors& factors) {
  const size_t exported = std::min(materials.size(), ospMaterials.size());
  for (size_t i = 0; i < exported; ++i) {
    const float luminance = materials[i].luminance;
    if (!(luminance > 0.0f)) continue;
    ospSetFloat(ospMaterials[i], "intensity", luminance / kLuminanceScale * factors.lem);
    ospCommit(ospMaterials[i]);
  }
  if (!targets.renderer) return;
  SetObjectArray(targets.renderer, "material", OSP_MATERIAL, ospMaterials);
  ospCommit(targets.renderer);
}

}  // namespace engine
