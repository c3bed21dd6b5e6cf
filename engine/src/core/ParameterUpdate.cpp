// The rendering thread's side of the parameter queue: once per pass, under Lock_ChangeParams,
// the queued settings are compared with the applied snapshot, and every group that differs is
// applied to the path tracer; then the queued settings become the applied snapshot.
#include <Eigen/Core>

#include "engine/CameraHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"

namespace engine {

namespace {

constexpr float kMetresPerInch = 0.0254f;
constexpr uint32_t kFrameBufferChannels =
    OSP_FB_COLOR | OSP_FB_DEPTH | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_NORMAL | OSP_FB_ALBEDO |
    OSP_FB_VISIBILITY;

Eigen::Vector3f Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

void SetVec3f(OSPObject object, const char* name, const Eigen::Vector3f& v) {
  ospSetVec3f(object, name, v.x(), v.y(), v.z());
}

enum UpdateResult : int32_t { kNothingChanged = 0, kRetoneOnly = 1, kRestart = 2 };

}  // namespace

int32_t RaytraceImpl::UpdateParams(bool texturesArrived) {
  int32_t result = kNothingChanged;

  if (resetRequested_ != resetApplied_) {
    resetApplied_ = resetRequested_;
    result = kRestart;
  }
  // Copied whether or not it toggled the flag: two requests before one pass are one restart.
  appliedResetSerial_ = resetSerial_;

  SettingsGroups changed = applied_.Compare(queued_);

  if (changed.Has(SettingsGroup::ImageSize)) {
    frameBuffer_.reset(ospNewFrameBuffer(static_cast<int>(queued_.imageSize.width),
                                        static_cast<int>(queued_.imageSize.height), OSP_FB_RGBA32F,
                                        kFrameBufferChannels));
    ospResetAccumulation(frameBuffer_);
    // The aspect ratio lives on the camera, so a new size re-sends the camera too.
    changed.Add(SettingsGroup::Camera);
  }
  if (changed.Has(SettingsGroup::Camera)) ApplyCamera();

  // The background step runs every pass: a sky the sky thread finished is taken here.
  if (background_->Apply(applied_.Values().background, applied_.Stale(SettingsGroup::Background),
                         changed.Has(SettingsGroup::Background))) {
    // The background update set the sun from the sky; the physical light factor must go on
    // top of that again.
    changed.Add(SettingsGroup::Lights);
    // A new sky or image is shown at once, as a first look (a quick look's sky is replaced
    // again when the full sky arrives, which the first look waits for).
    if (firstLook_ && !queued_.fastRendering) firstLookActive_ = true;
  }
  // A texture that arrived has replaced its material's base colour; the light factors go on
  // top of the material exported again, and the accumulation starts over.
  if (texturesArrived) changed.Add(SettingsGroup::Lights);
  if (changed.Has(SettingsGroup::Lights)) ApplyLights();

  // Every group but the tone changes what accumulates.
  for (SettingsGroup group : {SettingsGroup::ImageSize, SettingsGroup::FastRendering, SettingsGroup::Camera,
                              SettingsGroup::Lights, SettingsGroup::Termination}) {
    if (changed.Has(group)) result = kRestart;
  }
  applied_.Take(queued_);

  // Exposure and gamma only change the conversion of the accumulated image, so alone they
  // re-tone the next pass without restarting.
  if (changed.Has(SettingsGroup::Tone) && result != kRestart) return kRetoneOnly;
  return result;
}

void RaytraceImpl::ApplyLights() {
  // Before the first preparation there is no exported scene to update; the preparation's
  // first pass applies the lights.
  if (!scene_.world) return;
  const LightSettings& lights = queued_.lights;
  scene_.UpdateLights(lights.factors, lights.pointLightRadius, lights.physicalLightDiameter, GetSunLightIntensity());
  scene_.UpdateMaterials(lights.factors);
}

void RaytraceImpl::ApplyCamera() {
  const Camera& c = queued_.camera;
  const ImageSize& size = queued_.imageSize;
  SetVec3f(camera_, "position", ZuToYu(Vec(c.position)) * kMetresPerInch);
  SetVec3f(camera_, "direction", ZuToYu(Vec(c.direction)));
  SetVec3f(camera_, "up", ZuToYu(Vec(c.up)));
  ospSetFloat(camera_, "aspect", static_cast<float>(size.width) / static_cast<float>(size.height));
  ospSetFloat(camera_, "fovy", ToDegree(c.fov));
  ospSetFloat(camera_, "apertureRadius", c.dof ? c.apertureRadius : 0.0f);
  ospSetFloat(camera_, "focusDistance", c.focusDistance);
  ospCommit(camera_);
}

}  // namespace engine
