// The main thread's side of the parameter queue: setters that write queued copies under
// Lock_ChangeParams, and the queries that read them back. The rendering thread applies them in
// UpdateParams.
#include <algorithm>
#include <cmath>

#include "engine/CameraHelpers.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

// One side of the frame buffer: at least a pixel, so the aspect ratio and the sub-pixel jitter
// stay finite, and at most what a capture can sensibly ask for, so a stray size cannot make
// the path tracer allocate without bound.
constexpr uint32_t kMaxImageSide = 16384;

uint32_t ClampImageSide(uint32_t side) { return std::clamp<uint32_t>(side, 1, kMaxImageSide); }

void CopyNormalised(const float source[3], float destination[3]) {
  const float squaredLength = source[0] * source[0] + source[1] * source[1] + source[2] * source[2];
  // A zero vector stays zero rather than becoming NaN.
  const float length = squaredLength > 0.0f ? std::sqrt(squaredLength) : 1.0f;
  for (int i = 0; i < 3; ++i) destination[i] = source[i] / length;
}

// Every queued value is written whole under the parameter lock, so the rendering thread
// never applies half of a change.
template <typename T, typename V>
void Queue(T& queued, const V& value) {
  ChangeParamsGuard guard;
  queued = value;
}

}  // namespace

void RaytraceImpl::SetLightFactors(const LightFactors& factors) { Queue(lightFactors, factors); }

void RaytraceImpl::SetPointLightRadius(float radius) { Queue(pointLightRadius, radius); }

void RaytraceImpl::SetPhysicalLightDiameter(float diameter) {
  Queue(physicalLightDiameter, diameter);
}

void RaytraceImpl::StartFastRendering() { Queue(fastRendering, true); }

void RaytraceImpl::EndFastRendering() { Queue(fastRendering, false); }

void RaytraceImpl::SetImageSize(uint32_t width, uint32_t height) {
  ChangeParamsGuard guard;
  imageWidth = ClampImageSide(width);
  imageHeight = ClampImageSide(height);
}

void RaytraceImpl::SetCamera(const float position[3], const float direction[3], const float up[3],
                             float fov, const float target[3], bool dof, float apertureRadius,
                             float focusDistance) {
  ChangeParamsGuard guard;
  std::copy_n(position, 3, queuedCamera_.position);
  CopyNormalised(direction, queuedCamera_.direction);
  CopyNormalised(up, queuedCamera_.up);
  queuedCamera_.fov = fov;
  std::copy_n(target, 3, queuedCamera_.target);
  queuedCamera_.dof = dof;
  queuedCamera_.apertureRadius = apertureRadius;
  queuedCamera_.focusDistance = focusDistance;
}

void RaytraceImpl::SetExposure(float value) { Queue(exposure, value); }

void RaytraceImpl::SetGamma(float value) { Queue(gamma, value); }

void RaytraceImpl::SetBackgroundType(BackgroundType type) { Queue(backgroundType, type); }

void RaytraceImpl::SetBackgroundSimulationType(BackgroundSimulationType type) {
  Queue(backgroundSimulationType, type);
}

void RaytraceImpl::SetBackgroundTexture(const std::wstring& name) {
  ChangeParamsGuard guard;
  // With no background images at all there is nothing to fall back on; the name is kept so the
  // settings still show the user's choice, and loading it simply finds nothing.
  if (GetBackgroundTextureIndex(name) >= 0 || backgroundTextureNames.empty())
    backgroundTextureName = name;
  else
    backgroundTextureName = backgroundTextureNames.front();
}

void RaytraceImpl::SetBackgroundOffset(int32_t degrees) { Queue(backgroundOffset, degrees); }

void RaytraceImpl::SetTerminationCriteria(TerminationCriteria criteria, int32_t value) {
  ChangeParamsGuard guard;
  terminationCriteria = criteria;
  terminationValue = value;
}

void RaytraceImpl::SetJulianDay(double julianDay) { Queue(sunSettings.julianDay, julianDay); }

void RaytraceImpl::ChangeCameraType(const std::wstring& type) {
  std::string narrow;
  for (wchar_t c : type) narrow.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '?');
  ChangeParamsGuard guard;
  OSPCamera replacement = ospNewCamera(narrow.c_str());
  // An unknown type makes no camera; keep rendering with the one we have.
  if (!replacement) return;
  camera.reset(replacement);
  ospCommit(camera);
  // Forces the next pass to send every camera parameter and restart accumulation.
  appliedCamera.fov = -1.0f;
}

uint32_t RaytraceImpl::RequestReset() {
  ChangeParamsGuard guard;
  resetRequested = static_cast<uint8_t>(resetApplied ^ 1);
  return ++resetSerial;
}

double RaytraceImpl::GetJulianDay() const { return sunSettings.julianDay; }

Eigen::Quaternionf RaytraceImpl::GetQueuedCameraOrientation() const {
  return CalcOrientation(Eigen::Vector3f(queuedCamera_.direction[0], queuedCamera_.direction[1],
                                         queuedCamera_.direction[2]));
}

int32_t RaytraceImpl::GetBackgroundTextureIndex(const std::wstring& name) const {
  const auto found = std::find(backgroundTextureNames.begin(), backgroundTextureNames.end(), name);
  return found == backgroundTextureNames.end()
             ? -1
             : static_cast<int32_t>(found - backgroundTextureNames.begin());
}

bool RaytraceImpl::Pick(float x, float y, PickResult& result) {
  ChangeParamsGuard guard;
  result = PickResult{};
  // Before the first pass there is no frame buffer to pick through.
  if (!frameBuffer || !scene.world) return false;
  ospPick(&result, frameBuffer, renderer, camera, scene.world, x, y);
  return result.hasHit != 0;
}

}  // namespace engine
