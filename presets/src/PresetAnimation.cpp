#include "presets/PresetAnimation.h"

PresetAnimation::PresetAnimation(AnimationEngine* engine_, AnimationClock clock_)
    : engine(engine_), clock(std::move(clock_)) {}

void PresetAnimation::SetFinishAnimationCallback(FinishCallbackFunction callback, void* context) {
  finishCallback = callback;
  finishContext = context;
}

void PresetAnimation::done() {
  // An owner that keeps the animation after its end still hears of the end only once.
  if (finishReported) return;
  finishReported = true;
  if (finishCallback) finishCallback(finishContext);  // may delete this animation
}

void PresetAnimation::ShowCamera(const Eigen::Vector3f& position, const Eigen::Vector3f& direction,
                                 const Eigen::Vector3f& up, float fov) {
  engine::Camera camera = engine->QueuedCamera();
  for (int i = 0; i < 3; ++i) {
    camera.position[i] = position[i];
    camera.direction[i] = direction[i];
    camera.up[i] = up[i];
  }
  camera.fov = fov;
  engine->SetCamera(camera);
}
