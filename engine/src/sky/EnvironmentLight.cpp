// Handing the environment map to the path tracer, and pointing the sun light at the sky's sun
// or moon.
#include <algorithm>
#include <cmath>

#include "scene/OspExport.h"
#include "sky/Background.h"
#include "sky/SkyConditions.h"
#include "skykit/Atmosphere.h"

namespace engine {

namespace {

// Shown when there is no map to show (no sky drawn, an image that did not load): a dim,
// even grey, so the scene stays lit softly rather than going black.
constexpr float kNeutralRadiance = 0.02f;

// The engine's buffer stays alive for as long as the path tracer reads it in place.
void ReleaseSharedBuffer(const void* owner, const void*) {
  delete static_cast<const std::shared_ptr<float[]>*>(owner);
}

// The map as an array the path tracer reads without copying it.
void SetSharedMap(OSPObject texture, const std::shared_ptr<float[]>& buffer, int32_t width, int32_t height) {
  auto* owner = new std::shared_ptr<float[]>(buffer);
  const OSPData data = ospNewSharedData(buffer.get(), OSP_VEC4F, static_cast<uint64_t>(width), 0,
                                        static_cast<uint64_t>(height), 0, 1, 0, ReleaseSharedBuffer, owner);
  if (!data) {
    delete owner;
    return;
  }
  ospSetParam(texture, "data", OSP_DATA, &data);
  ospRelease(data);
}

}  // namespace

SkyLight ReadSkyLight(const SilverLining::Atmosphere* atmosphere) {
  if (!atmosphere) return {};
  SkyLight light;
  Eigen::Vector3f c;
  atmosphere->GetSunOrMoonColor(&c.x(), &c.y(), &c.z());
  atmosphere->GetSunOrMoonPosition(&light.position.x(), &light.position.y(), &light.position.z());
  const float m = c.maxCoeff();
  // Both bodies below the horizon give no light: a black light, not a division by zero.
  if (!(m > 0.0f)) {
    light.intensity = 0.0f;
    return light;
  }
  light.color = c / m;
  light.intensity = m * 0.4f;
  return light;
}

void Background::UpdateOsprayBackgroundTexture() {
  const float neutral[8] = {kNeutralRadiance, kNeutralRadiance, kNeutralRadiance, 1.0f,
                            kNeutralRadiance, kNeutralRadiance, kNeutralRadiance, 1.0f};
  const bool hasMap = backgroundBuffer_ && backgroundImageWidth_ > 0 && backgroundImageHeight_ > 0;
  backgroundTexture_.reset(ospNewTexture("texture2d"));
  ospSetUInt(backgroundTexture_, "format", OSP_TEXTURE_RGBA32F);
  ospSetUInt(backgroundTexture_, "filter", OSP_TEXTURE_FILTER_LINEAR);
  if (hasMap) {
    SetSharedMap(backgroundTexture_, backgroundBuffer_, backgroundImageWidth_, backgroundImageHeight_);
  } else {
    SetCopiedArray(backgroundTexture_, "data", neutral, OSP_VEC4F, 2, 1);
  }
  ospCommit(backgroundTexture_);

  ospSetObject(environmentLight_, "map", backgroundTexture_);
  ospCommit(environmentLight_);

  const SkyLight& sky = skyLight_;
  // The light travels from the body toward the scene, and turns with the sky by the north angle
  // (right-handed about +Y).
  const float a = settings().background.sun.northAngle;
  const Eigen::Vector3f toward = -sky.position;
  const Eigen::Vector3f direction(toward.x() * std::cos(a) + toward.z() * std::sin(a), toward.y(),
                                  -toward.x() * std::sin(a) + toward.z() * std::cos(a));
  ospSetVec3f(sunLight_, "color", sky.color.x(), sky.color.y(), sky.color.z());
  ospSetFloat(sunLight_, "intensity", sky.intensity);
  ospSetVec3f(sunLight_, "direction", direction.x(), direction.y(), direction.z());
  ospSetFloat(sunLight_, "angularDiameter", settings().lights.physicalLightDiameter);
  ospCommit(sunLight_);

  if (scene_.world) {
    SetObjectArray(scene_.world, "light", OSP_LIGHT, scene_.ospLights);
    ospCommit(scene_.world);
  }
}

}  // namespace engine
