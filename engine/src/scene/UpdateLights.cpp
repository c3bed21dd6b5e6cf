// The user's light settings on the exported lights, on the rendering thread: the physical
// factor scales daylight (environment and sun), the artificial factor the host's lights; the
// point-light radius gives the host's lights a size, the physical-light diameter the sun's disc.
#include "LightStrength.h"
#include "engine/Scene.h"

namespace engine {

namespace {
constexpr size_t kEnvironmentLight = 0;
constexpr size_t kSunLight = 1;
}  // namespace

void Scene::UpdateLights(const LightFactors& factors, float pointLightRadius,
                         float physicalLightDiameter, float sunLightIntensity) {
  if (ospLights.size() <= kSunLight) return;  // nothing exported yet

  ospSetFloat(ospLights[kEnvironmentLight], "intensity", factors.physical);
  ospCommit(ospLights[kEnvironmentLight]);

  ospSetFloat(ospLights[kSunLight], "intensity",
              sunLightIntensity * factors.physical / 10.0f);
  ospSetFloat(ospLights[kSunLight], "angularDiameter", physicalLightDiameter);
  ospCommit(ospLights[kSunLight]);

  for (const Light& light : lights) {
    if (!light.ospLight || (light.type != LightType_Point && light.type != LightType_Spot))
      continue;
    ospSetFloat(light.ospLight, "intensity", StrengthOf(light).brightness * 5.0f * factors.artificial);
    ospSetFloat(light.ospLight, "radius", pointLightRadius);
    ospCommit(light.ospLight);
  }
  // The world's list of lights is the one exported, and a frame reads each light's state as
  // last committed: the world needs no commit (which would walk its thousands of instances).
}

}  // namespace engine
