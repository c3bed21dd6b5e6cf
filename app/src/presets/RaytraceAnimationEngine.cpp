#include "app/presets/RaytraceAnimationEngine.h"

engine::RaytraceImpl* RaytraceAnimationEngine::engine() const {
  auto renderer = renderer_.lock();
  return renderer ? renderer->renderer() : nullptr;
}

engine::Camera RaytraceAnimationEngine::QueuedCamera() const {
  engine::RaytraceImpl* impl = engine();
  return impl ? impl->queuedCamera() : engine::Camera{};
}

Eigen::Quaternionf RaytraceAnimationEngine::GetQueuedCameraOrientation() const {
  engine::RaytraceImpl* impl = engine();
  return impl ? impl->GetQueuedCameraOrientation() : Eigen::Quaternionf::Identity();
}

void RaytraceAnimationEngine::SetCamera(const engine::Camera& c) {
  if (engine::RaytraceImpl* impl = engine())
    impl->SetCamera(c.position, c.direction, c.up, c.fov, c.target, c.dof, c.apertureRadius, c.focusDistance);
}

void RaytraceAnimationEngine::SetJulianDay(double julianDay) {
  if (engine::RaytraceImpl* impl = engine()) impl->SetJulianDay(julianDay);
}
