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

// A vector handed back exactly as it was queued stays as it is: normalising a unit vector again
// can change its last bit, and the changed camera would restart the accumulation for nothing
// (a panel that re-queues the camera it read).
void CopyNormalisedUnlessQueued(const float source[3], const float queued[3], float destination[3]) {
  if (std::equal(source, source + 3, queued))
    std::copy_n(source, 3, destination);
  else
    CopyNormalised(source, destination);
}

}  // namespace

template <typename T, typename V>
void RaytraceImpl::Queue(T& queued, const V& value) {
  {
    ChangeParamsGuard guard;
    queued = value;
  }
  Wake();
}

void RaytraceImpl::SetLightFactors(const LightFactors& factors) { Queue(queued_.lights.factors, factors); }

void RaytraceImpl::SetPointLightRadius(float radius) { Queue(queued_.lights.pointLightRadius, radius); }

void RaytraceImpl::SetPhysicalLightDiameter(float diameter) {
  Queue(queued_.lights.physicalLightDiameter, diameter);
}

void RaytraceImpl::StartFastRendering() { Queue(queued_.fastRendering, true); }

void RaytraceImpl::EndFastRendering() { Queue(queued_.fastRendering, false); }

void RaytraceImpl::SetImageSize(uint32_t width, uint32_t height) {
  Queue(queued_.imageSize, ImageSize{ClampImageSide(width), ClampImageSide(height)});
}

void RaytraceImpl::SetCamera(const float position[3], const float direction[3], const float up[3],
                             float fov, const float target[3], bool dof, float apertureRadius,
                             float focusDistance) {
  Camera queued;
  std::copy_n(position, 3, queued.position);
  CopyNormalisedUnlessQueued(direction, queued_.camera.direction, queued.direction);
  CopyNormalisedUnlessQueued(up, queued_.camera.up, queued.up);
  queued.fov = fov;
  std::copy_n(target, 3, queued.target);
  queued.dof = dof;
  queued.apertureRadius = apertureRadius;
  queued.focusDistance = focusDistance;
  Queue(queued_.camera, queued);
}

void RaytraceImpl::SetExposure(float value) { Queue(queued_.tone.exposure, value); }

void RaytraceImpl::SetGamma(float value) { Queue(queued_.tone.gamma, value); }

void RaytraceImpl::SetBackgroundType(BackgroundType type) { Queue(queued_.background.type, type); }

void RaytraceImpl::SetBackgroundSimulationType(BackgroundSimulationType type) {
  Queue(queued_.background.simulationType, type);
}

void RaytraceImpl::SetBackgroundTexture(const std::wstring& name) {
  // With no background images at all there is nothing to fall back on; the name is kept so the
  // settings still show the user's choice, and loading it simply finds nothing.
  const std::vector<std::wstring>& names = backgroundTextureNames();
  const bool keep = GetBackgroundTextureIndex(name) >= 0 || names.empty();
  Queue(queued_.background.textureName, keep ? name : names.front());
}

void RaytraceImpl::SetBackgroundOffset(int32_t degrees) { Queue(queued_.background.offset, degrees); }

void RaytraceImpl::SetTerminationCriteria(TerminationCriteria criteria, int32_t value) {
  Queue(queued_.termination, TerminationSettings{criteria, value});
}

void RaytraceImpl::SetJulianDay(double julianDay) { Queue(queued_.background.sun.julianDay, julianDay); }

void RaytraceImpl::ChangeCameraType(const std::wstring& type) {
  std::string narrow;
  for (wchar_t c : type) narrow.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '?');
  {
    ChangeParamsGuard guard;
    OSPCamera replacement = ospNewCamera(narrow.c_str());
    // An unknown type makes no camera; keep rendering with the one we have.
    if (!replacement) return;
    camera_.reset(replacement);
    ospCommit(camera_);
    // The new camera has none of the parameters: the next pass sends them all and restarts.
    applied_.Invalidate(SettingsGroup::Camera);
  }
  Wake();
}

uint32_t RaytraceImpl::RequestReset() {
  uint32_t serial = 0;
  {
    ChangeParamsGuard guard;
    resetRequested_ = static_cast<uint8_t>(resetApplied_ ^ 1);
    serial = ++resetSerial_;
  }
  Wake();
  return serial;
}

double RaytraceImpl::GetJulianDay() const { return queued_.background.sun.julianDay; }

Eigen::Quaternionf RaytraceImpl::GetQueuedCameraOrientation() const {
  const Camera& c = queued_.camera;
  return CalcOrientation(Eigen::Vector3f(c.direction[0], c.direction[1], c.direction[2]));
}

int32_t RaytraceImpl::GetBackgroundTextureIndex(const std::wstring& name) const {
  const std::vector<std::wstring>& names = backgroundTextureNames();
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : static_cast<int32_t>(found - names.begin());
}

bool RaytraceImpl::Pick(float x, float y, PickResult& result) {
  ChangeParamsGuard guard;
  result = PickResult{};
  // Before the first pass there is no frame buffer to pick through.
  if (!frameBuffer_ || !scene_.world) return false;
  ospPick(&result, frameBuffer_, renderer_, camera_, scene_.world, x, y);
  return result.hasHit != 0;
}

}  // namespace engine
