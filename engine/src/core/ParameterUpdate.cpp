// The rendering thread's side of the parameter queue: once per pass, under Lock_ChangeParams,
// every queued value that differs from its applied copy is applied to the path tracer. Exact
// comparisons on purpose: a NaN never equals itself, so a broken value is re-applied rather
// than silently kept.
#include <Eigen/Core>

#include "engine/CameraHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/SkyUpdater.h"

namespace engine {

namespace {

constexpr float kMetresPerInch = 0.0254f;
constexpr uint32_t kFrameBufferChannels =
    OSP_FB_COLOR | OSP_FB_DEPTH | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_NORMAL | OSP_FB_ALBEDO;

Eigen::Vector3f Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

void SetVec3f(OSPObject object, const char* name, const Eigen::Vector3f& v) {
  ospSetVec3f(object, name, v.x(), v.y(), v.z());
}

enum UpdateResult : int32_t { kNothingChanged = 0, kRetoneOnly = 1, kRestart = 2 };

}  // namespace

int32_t RaytraceImpl::UpdateParams() {
  int32_t result = kNothingChanged;

  if (resetRequested != resetApplied) {
    resetApplied = resetRequested;
    result = kRestart;
  }
  // Copied whether or not it toggled the flag: two requests before one pass are one restart.
  appliedResetSerial = resetSerial;

  const bool sizeChanged = imageWidth != appliedImageWidth || imageHeight != appliedImageHeight;
  if (sizeChanged) {
    frameBuffer.reset(ospNewFrameBuffer(static_cast<int>(imageWidth), static_cast<int>(imageHeight),
                                        OSP_FB_RGBA32F, kFrameBufferChannels));
    ospResetAccumulation(frameBuffer);
    appliedImageWidth = imageWidth;
    appliedImageHeight = imageHeight;
    result = kRestart;
  }

  if (fastRendering != appliedFastRendering) {
    appliedFastRendering = fastRendering;
    result = kRestart;
  }

  // The aspect ratio lives on the camera, so a new size re-sends the camera too.
  if (sizeChanged || !(queuedCamera_ == appliedCamera)) {
    const Camera& c = queuedCamera_;
    SetVec3f(camera, "position", ZuToYu(Vec(c.position)) * kMetresPerInch);
    SetVec3f(camera, "direction", ZuToYu(Vec(c.direction)));
    SetVec3f(camera, "up", ZuToYu(Vec(c.up)));
    ospSetFloat(camera, "aspect",
                static_cast<float>(appliedImageWidth) / static_cast<float>(appliedImageHeight));
    ospSetFloat(camera, "fovy", ToDegree(c.fov));
    ospSetFloat(camera, "apertureRadius", c.dof ? c.apertureRadius : 0.0f);
    ospSetFloat(camera, "focusDistance", c.focusDistance);
    ospCommit(camera);
    appliedCamera = queuedCamera_;
    result = kRestart;
  }

  if (ApplyBackground()) {
    // The background update set the sun from the sky; the physical light factor must go on
    // top of that again.
    appliedLightFactors.physical = -1.0f;
    result = kRestart;
  }

  // Light and material updates need an exported scene; before the first preparation there is
  // nothing to update, and the preparation's first pass applies them.
  const bool sceneExported = scene.world != nullptr;
  if (!(lightFactors == appliedLightFactors)) {
    if (sceneExported) {
      scene.UpdateLights(lightFactors, pointLightRadius, physicalLightDiameter, GetSunLightIntensity());
      scene.UpdateMaterials(lightFactors);
    }
    appliedLightFactors = lightFactors;
    result = kRestart;
  }
  if (!(pointLightRadius == appliedPointLightRadius) ||
      !(physicalLightDiameter == appliedPhysicalLightDiameter)) {
    if (sceneExported)
      scene.UpdateLights(lightFactors, pointLightRadius, physicalLightDiameter, GetSunLightIntensity());
    appliedPointLightRadius = pointLightRadius;
    appliedPhysicalLightDiameter = physicalLightDiameter;
    result = kRestart;
  }

  if (terminationCriteria != appliedTerminationCriteria ||
      terminationValue != appliedTerminationValue) {
    appliedTerminationCriteria = terminationCriteria;
    appliedTerminationValue = terminationValue;
    result = kRestart;
  }

  // Exposure and gamma only change the conversion of the accumulated image, so alone they
  // re-tone the next pass without restarting.
  if (!(exposure == appliedExposure) || !(gamma == appliedGamma)) {
    appliedExposure = exposure;
    appliedGamma = gamma;
    return result == kRestart ? kRestart : kRetoneOnly;
  }
  return result;
}

bool RaytraceImpl::ApplyBackground() {
  const bool typeChanged = backgroundType != appliedBackgroundType;
  if (backgroundType == BackgroundType_SimulatedSky) {
    const bool skyShown = !typeChanged;
    appliedBackgroundType = backgroundType;
    bool changed = false;
    if (typeChanged || backgroundSimulationType != appliedBackgroundSimulationType ||
        !(sunSettings == appliedSunSettings)) {
      changed = RequestSimulatedSky(skyShown);
    }
    return TakeSimulatedSky() || changed;
  }
  if (backgroundType != BackgroundType_Image) {
    appliedBackgroundType = backgroundType;
    return typeChanged;
  }
  if (typeChanged) {
    // A sky still being drawn would never be shown.
    if (skyUpdater) skyUpdater->Cancel();
    LoadBackgroundTexture();
  } else if (backgroundTextureName != appliedBackgroundTextureName) {
    LoadBackgroundTexture();
  } else if (backgroundOffset == appliedBackgroundOffset) {
    return false;
  }
  ApplyOffsetToTexture();
  UpdateOsprayBackgroundTexture();
  appliedBackgroundType = backgroundType;
  appliedBackgroundTextureName = backgroundTextureName;
  appliedBackgroundOffset = backgroundOffset;
  return true;
}

}  // namespace engine
