#include "app/presets/RaytraceAnimationEngine.h"

RaytraceImpl* RaytraceAnimationEngine::engine() const {
  auto renderer = renderer_.lock();
  return renderer ? renderer->renderer() : nullptr;
}

Camera RaytraceAnimationEngine::QueuedCamera() const {
  RaytraceImpl* impl = engine();
  return impl ? impl->queuedCamera() : Camera{};
}

Eigen::Quaternionf RaytraceAnimationEngine::GetQueuedCameraOrientation() const {
  RaytraceImpl* impl = engine();
  return impl ? impl->GetQueuedCameraOrientation() : Eigen::Quaternionf::Identity();
}

void RaytraceAnimationEngine::SetCamera(const Camera& c) {
  if (RaytraceImpl* impl = engine())
    impl->SetCamera(c.position, c.direction, c.up, c.fov, c.target, c.dof, c.apertureRadius, c.focusDistance);
}

void RaytraceAnimationEngine::SetJulianDay(double julianDay) {
  if (RaytraceImpl* impl = engine()) impl->SetJulianDay(julianDay);
}
