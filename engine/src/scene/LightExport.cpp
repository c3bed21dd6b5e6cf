// The world's light list: the engine's environment and sun lights first, then one light per
// point or spot light of the host. Directional lights of the host are not rendered: the sun
// light stands for daylight.
#include <Eigen/Core>

#include "LightStrength.h"
#include "OspExport.h"
#include "engine/CameraHelpers.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

// Radiant power, so that a light's brightness does not depend on its radius.
constexpr uint32_t kIntensityQuantity = OSP_INTENSITY_QUANTITY_POWER;

void setPosition(OSPObject light, const float inches[3]) {
  const Eigen::Vector3f metres = ZuToYu(Eigen::Vector3f(inches[0], inches[1], inches[2])) * 0.0254f;
  ospSetVec3f(light, "position", metres.x(), metres.y(), metres.z());
}

void setColourAndIntensity(OSPObject light, const LightStrength& strength) {
  ospSetVec3f(light, "color", strength.colour[0], strength.colour[1], strength.colour[2]);
  ospSetFloat(light, "intensity", 5.0f * strength.brightness);
  ospSetUInt(light, "intensityQuantity", kIntensityQuantity);
}

OspRef exportSpot(const Light& light) {
  OspRef spot(ospNewLight("spot"));
  setPosition(spot, light.position);
  const Eigen::Vector3f direction =
      ZuToYu(Eigen::Vector3f(light.direction[0], light.direction[1], light.direction[2]));
  ospSetVec3f(spot, "direction", direction.x(), direction.y(), direction.z());
  setColourAndIntensity(spot, StrengthOf(light));
  // The host gives half-angles from the axis; the path tracer wants the full opening.
  ospSetFloat(spot, "openingAngle", ToDegree(2.0f * light.outerConeAngle));
  ospSetFloat(spot, "penumbraAngle", ToDegree(light.outerConeAngle - light.innerConeAngle));
  ospSetBool(spot, "visible", false);
  ospCommit(spot);
  return spot;
}

OspRef exportPoint(const Light& light) {
  OspRef sphere(ospNewLight("sphere"));
  setPosition(sphere, light.position);
  setColourAndIntensity(sphere, StrengthOf(light));
  ospSetBool(sphere, "visible", false);
  ospCommit(sphere);
  return sphere;
}

}  // namespace

void Scene::ExportLights() {
  ospLights.clear();
  ospLights.push_back(OspRef::retain(targets.environmentLight));
  ospLights.push_back(OspRef::retain(targets.sunLight));
  for (Light& light : lights) {
    if (light.type == LightType_Spot)
      light.ospLight = exportSpot(light);
    else if (light.type == LightType_Point)
      light.ospLight = exportPoint(light);
    else
      continue;
    ospLights.push_back(light.ospLight);
  }
  SetObjectArray(world, "light", OSP_LIGHT, ospLights);
  ospCommit(world);
}

}  // namespace engine
