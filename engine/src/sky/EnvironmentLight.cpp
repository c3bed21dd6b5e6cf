// Handing the environment map to the path tracer, and pointing the sun light at the sky's sun
// or moon.
#include <algorithm>
#include <cmath>

#include "engine/RaytraceImpl.h"
#include "scene/OspExport.h"
#include "sky/SkyLock.h"
#include "skykit/Atmosphere.h"

namespace {

// Shown when there is no map to show (no sky drawn, an image that did not load): a dim,
// even grey, so the scene stays lit softly rather than going black.
constexpr float kNeutralRadiance = 0.02f;

struct SkyLight {
  Eigen::Vector3f color;     // largest component 1 (white when the body gives no light)
  float intensity;           // before the physical light factor
  Eigen::Vector3f position;  // toward the body, path tracer frame (Y up)
};

// The kit's current sun or moon. Without a sky, a white sun overhead of the strength a kit
// colour of 1 would give.
SkyLight ReadSkyLight(const SilverLining::Atmosphere* atmosphere) {
  if (!atmosphere) return {Eigen::Vector3f::Ones(), 0.4f, Eigen::Vector3f::UnitY()};
  std::lock_guard lock(l_mtxSilverLining);
  Eigen::Vector3f c, p;
  atmosphere->GetSunOrMoonColor(&c.x(), &c.y(), &c.z());
  atmosphere->GetSunOrMoonPosition(&p.x(), &p.y(), &p.z());
  const float m = c.maxCoeff();
  // Both bodies below the horizon give no light: a black light, not a division by zero.
  if (!(m > 0.0f)) return {Eigen::Vector3f::Ones(), 0.0f, p};
  return {c / m, m * 0.4f, p};
}

}  // namespace

float RaytraceImpl::GetSunLightIntensity() { return ReadSkyLight(atmosphere).intensity; }

void RaytraceImpl::UpdateOsprayBackgroundTexture() {
  const float neutral[8] = {kNeutralRadiance, kNeutralRadiance, kNeutralRadiance, 1.0f,
                            kNeutralRadiance, kNeutralRadiance, kNeutralRadiance, 1.0f};
  const bool hasMap = backgroundBuffer && backgroundImageWidth > 0 && backgroundImageHeight > 0;
  backgroundTexture.reset(ospNewTexture("texture2d"));
  ospSetUInt(backgroundTexture, "format", OSP_TEXTURE_RGBA32F);
  ospSetUInt(backgroundTexture, "filter", OSP_TEXTURE_FILTER_LINEAR);
  SetCopiedArray(backgroundTexture, "data", hasMap ? backgroundBuffer.get() : neutral, OSP_VEC4F,
                 hasMap ? static_cast<uint64_t>(backgroundImageWidth) : 2,
                 hasMap ? static_cast<uint64_t>(backgroundImageHeight) : 1);
  ospCommit(backgroundTexture);

  ospSetObject(environmentLight, "map", backgroundTexture);
  ospCommit(environmentLight);

  const SkyLight sky = ReadSkyLight(atmosphere);
  // The light travels from the body toward the scene, and turns with the sky by the north angle
  // (right-handed about +Y).
  const float a = sunSettings.northAngle;
  const Eigen::Vector3f toward = -sky.position;
  const Eigen::Vector3f direction(toward.x() * std::cos(a) + toward.z() * std::sin(a), toward.y(),
                                  -toward.x() * std::sin(a) + toward.z() * std::cos(a));
  ospSetVec3f(sunLight, "color", sky.color.x(), sky.color.y(), sky.color.z());
  ospSetFloat(sunLight, "intensity", sky.intensity);
  ospSetVec3f(sunLight, "direction", direction.x(), direction.y(), direction.z());
  ospSetFloat(sunLight, "angularDiameter", physicalLightDiameter);
  ospCommit(sunLight);

  if (scene.world) {
    SetObjectArray(scene.world, "light", OSP_LIGHT, scene.ospLights);
    ospCommit(scene.world);
  }
}
