#include "presets/ViewPresetMoveToAnimation.h"

#include <algorithm>

namespace {

Eigen::Vector3f QueuedPosition(const AnimationEngine& engine) {
  const engine::Camera camera = engine.QueuedCamera();
  return Eigen::Vector3f(camera.position[0], camera.position[1], camera.position[2]);
}

}  // namespace

ViewPresetMoveToAnimation::ViewPresetMoveToAnimation(AnimationEngine* engine_,
                                                     AnimationClock clock_,
                                                     const ViewPreset& targetView_)
    : PresetAnimation(engine_, std::move(clock_)),
      targetView(targetView_),
      startPosition(QueuedPosition(*engine_)),
      startOrientation(engine_->GetQueuedCameraOrientation()) {
  if (targetView.useTime) engine->SetJulianDay(targetView.julianDay);
}

void ViewPresetMoveToAnimation::start() {
  // A jump shows nothing in between: the owner's final render places the view.
  if (targetView.jump) {
    done();
    return;
  }
  startTime = Now();
  tick();
}

float ViewPresetMoveToAnimation::ProgressAt(float elapsed) const {
  // Constant acceleration over the first quarter, constant speed over the middle half (two
  // thirds of the way), constant deceleration over the last quarter.
  if (elapsed < accelEnd) {
    const float f = elapsed / accelEnd;
    return f * f / 6.0f;
  }
  if (elapsed < decelStart) {
    return 1.0f / 6.0f + (elapsed - accelEnd) / (decelStart - accelEnd) * (2.0f / 3.0f);
  }
  const float f = (duration - elapsed) / accelEnd;
  return 1.0f - f * f / 6.0f;
}

void ViewPresetMoveToAnimation::tick() {
  if (isDone || isCancelled) {
    done();
    return;
  }
  const auto elapsed = static_cast<float>(Now() - startTime);
  if (!(elapsed <= duration)) {
    done();
    return;
  }
  // A clock set back before the start holds the camera at the start.
  const float u = ProgressAt(std::max(elapsed, 0.0f));
  const Eigen::Vector3f position = (1.0f - u) * startPosition + u * targetView.position;
  const Eigen::Quaternionf orientation = startOrientation.slerp(u, targetView.orientation);
  ShowCamera(position, engine::CalcDirection(orientation), engine::CalcUp(orientation), targetView.fov);
}

void ViewPresetMoveToAnimation::doFinalRender() {
  ShowCamera(targetView.position, engine::CalcDirection(targetView.orientation),
             engine::CalcUp(targetView.orientation), targetView.fov);
}
