// The engine of a model window as the preset animations drive it. It reaches the engine
// through the window's renderer on every call, so an animation that outlives the engine (the
// window closed while a path played) moves nothing instead of touching a freed engine.
#pragma once

#include <memory>

#include "app/HalvixRenderer.h"
#include "presets/AnimationEngine.h"

class RaytraceAnimationEngine final : public AnimationEngine {
 public:
  explicit RaytraceAnimationEngine(std::weak_ptr<HalvixRenderer> renderer) : renderer_(std::move(renderer)) {}

  engine::Camera QueuedCamera() const override;
  Eigen::Quaternionf GetQueuedCameraOrientation() const override;
  void SetCamera(const engine::Camera& camera) override;
  void SetJulianDay(double julianDay) override;

 private:
  engine::RaytraceImpl* engine() const;

  std::weak_ptr<HalvixRenderer> renderer_;
};
