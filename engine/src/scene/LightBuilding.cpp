// The host's lights, kept as sent: inches, Z up, radians.
#include <algorithm>
#include <cmath>

#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

Light& appendLight(Scene& scene, LightType type, const float color[3]) {
  Light& light = scene.lights.emplace_back();
  light.type = type;
  std::copy(color, color + 3, light.color);
  return light;
}

}  // namespace

void RaytraceImpl::AppendOmniLight(const float color[3], const float position[3]) {
  Light& light = appendLight(scene_, LightType_Point, color);
  std::copy(position, position + 3, light.position);
}

void RaytraceImpl::AppendSpotLight(const float color[3], const float position[3],
                                   const float direction[3], float innerConeAngle,
                                   float outerConeAngle) {
  Light& light = appendLight(scene_, LightType_Spot, color);
  std::copy(position, position + 3, light.position);
  std::copy(direction, direction + 3, light.direction);
  light.innerConeAngle = innerConeAngle;
  light.outerConeAngle = outerConeAngle;
  light.cosInnerConeAngle = std::cos(innerConeAngle);
  light.cosOuterConeAngle = std::cos(outerConeAngle);
}

void RaytraceImpl::AppendDirectionalLight(const float color[3], const float direction[3]) {
  Light& light = appendLight(scene_, LightType_Directional, color);
  std::copy(direction, direction + 3, light.direction);
}

}  // namespace engine
