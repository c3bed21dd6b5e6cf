// The rendering thread's side of the parameter queue: once per pass, the queued settings are
// compared with the applied snapshot, and every group that differs is applied to the path
// tracer; then they become the applied snapshot. The lock the setters share is held only to copy
// them and to swap the prepared results in, never while a frame buffer, an environment map or
// the lights are being made.
#include <Eigen/Core>
#include <utility>

#include "engine/CameraHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"

namespace engine {

namespace {

constexpr float kMetresPerInch = 0.0254f;
constexpr uint32_t kFrameBufferChannels =
    OSP_FB_COLOR | OSP_FB_DEPTH | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_NORMAL | OSP_FB_ALBEDO |
    OSP_FB_VISIBILITY;

// The groups whose application is prepared without the lock.
const SettingsGroups kPreparedGroups{SettingsGroup::ImageSize, SettingsGroup::Background, SettingsGroup::Lights};
// Every group but the tone changes what accumulates.
const SettingsGroups kRestartGroups{SettingsGroup::ImageSize, SettingsGroup::FastRendering, SettingsGroup::Camera,
                                    SettingsGroup::Lights, SettingsGroup::Termination};

Eigen::Vector3f Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

void SetVec3f(OSPObject object, const char* name, const Eigen::Vector3f& v) {
  ospSetVec3f(object, name, v.x(), v.y(), v.z());
}

enum UpdateResult : int32_t { kNothingChanged = 0, kRetoneOnly = 1, kRestart = 2 };

}  // namespace

int32_t RaytraceImpl::UpdateParams(bool texturesArrived) {
  BeginParamsUpdate();
  PrepareParamsUpdate(texturesArrived);
  return FinishParamsUpdate();
}

void RaytraceImpl::BeginParamsUpdate() {
  // Assigned into the copy kept from the last pass: no allocation while nothing grew.
  update_.settings = queued_;
  update_.changed = applied_.Compare(queued_);
  update_.backgroundStale = applied_.Stale(SettingsGroup::Background);
  update_.resetRequested = resetRequested_;
  update_.resetSerial = resetSerial_;
}

void RaytraceImpl::PrepareParamsUpdate(bool texturesArrived) {
  const RenderSettings& settings = update_.settings;
  SettingsGroups& changed = update_.changed;
  // The frame buffer the last update replaced goes here, without the lock: freeing a large one
  // takes milliseconds.
  update_.frameBuffer.reset();
  if (preparationHook_ && (changed.HasAny(kPreparedGroups) || texturesArrived)) preparationHook_();

  if (changed.Has(SettingsGroup::ImageSize)) {
    update_.frameBuffer.reset(ospNewFrameBuffer(static_cast<int>(settings.imageSize.width),
                                                static_cast<int>(settings.imageSize.height), OSP_FB_RGBA32F,
                                                kFrameBufferChannels));
    ospResetAccumulation(update_.frameBuffer);
  }
  // The background step runs every pass: a sky the sky thread finished is taken here. The
  // applied settings are this thread's to write, so they are read here without the lock.
  if (background_->Apply(settings, applied_.Values().background, update_.backgroundStale,
                         changed.Has(SettingsGroup::Background))) {
    // The background update set the sun from the sky; the physical light factor must go on
    // top of that again.
    changed.Add(SettingsGroup::Lights);
    // A new sky or image is shown at once, as a first look (a quick look's sky is replaced
    // again when the full sky arrives, which the first look waits for).
    if (firstLook_ && !settings.fastRendering) firstLookActive_ = true;
  }
  // A texture that arrived has replaced its material's base colour; the light factors go on
  // top of the material exported again, and the accumulation starts over.
  if (texturesArrived) changed.Add(SettingsGroup::Lights);
  if (changed.Has(SettingsGroup::Lights)) ApplyLights(settings.lights);
}

int32_t RaytraceImpl::FinishParamsUpdate() {
  // What was queued while the update was prepared is taken now unless it needs preparing too;
  // then the pass renders the settings copied, and the next update takes the rest.
  const bool catchUp = !ChangedGroups(queued_, update_.settings).HasAny(kPreparedGroups);
  const RenderSettings& settings = catchUp ? queued_ : update_.settings;

  int32_t result = kNothingChanged;
  const uint8_t resetRequested = catchUp ? resetRequested_ : update_.resetRequested;
  if (resetRequested != resetApplied_) {
    resetApplied_ = resetRequested;
    result = kRestart;
  }
  // Copied whether or not it toggled the flag: two requests before one pass are one restart.
  appliedResetSerial_ = catchUp ? resetSerial_ : update_.resetSerial;

  // The groups prepared, and the cheap ones changed since (a new camera object made meanwhile
  // invalidates the camera; the prepared groups are invalidated only while the thread pauses).
  SettingsGroups changed = update_.changed;
  changed.Add(applied_.Compare(settings));
  if (update_.frameBuffer) {
    std::swap(frameBuffer_, update_.frameBuffer);
    // The aspect ratio lives on the camera, so a new size re-sends the camera too.
    changed.Add(SettingsGroup::Camera);
  }
  if (changed.Has(SettingsGroup::Camera)) ApplyCamera(settings);

  if (changed.HasAny(kRestartGroups)) result = kRestart;
  applied_.Take(settings);

  // Exposure and gamma only change the conversion of the accumulated image, so alone they
  // re-tone the next pass without restarting.
  if (changed.Has(SettingsGroup::Tone) && result != kRestart) return kRetoneOnly;
  return result;
}

void RaytraceImpl::ApplyLights(const LightSettings& lights) {
  // Before the first preparation there is no exported scene to update; the preparation's
  // first pass applies the lights.
  if (!scene_.world) return;
  scene_.UpdateLights(lights.factors, lights.pointLightRadius, lights.physicalLightDiameter, GetSunLightIntensity());
  scene_.UpdateMaterials(lights.factors);
}

void RaytraceImpl::ApplyCamera(const RenderSettings& settings) {
  const Camera& c = settings.camera;
  const ImageSize& size = settings.imageSize;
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
