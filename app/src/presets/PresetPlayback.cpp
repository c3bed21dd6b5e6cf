// Playing a preset on the model window's engine: one animation at a time, advanced by the
// renderer's finished frames, stopped by Esc.
#include "app/HalvixController.h"
#include "app/presets/HalvixPresetsController.h"
#include "engine/DateHelpers.h"

void HalvixPresetsController::activatePreset() {
  if (_currentAnimation || !selection_.selectedRow || !animationEngine_) return;
  // An image capture holds the engine's camera until it ends.
  if (mainController.isCapturingImage) return;
  Preset& preset = *m_presets[*selection_.selectedRow];
  // A view is shown at once instead of being approached.
  preset.jump = true;
  std::unique_ptr<PresetAnimation> animation = preset.CreateAnimation(animationEngine_.get(), services_.clock);
  if (!animation) return;  // a view without camera, a path without key frames
  animation->SetFinishAnimationCallback(FinishAnimationCallback, this);
  mainController.willStartAnimation();
  _currentAnimation = std::move(animation);
  // May finish (and delete the animation) before it returns.
  _currentAnimation->start();
  keepFramesComing();
}

void HalvixPresetsController::rendererDidRenderImage(const RenderedImage&, bool done) {
  if (!done || !_currentAnimation) return;
  _currentAnimation->tick();
  keepFramesComing();
}

void HalvixPresetsController::keepFramesComing() {
  // The animation steps on finished frames only. A step that leaves the camera where it was
  // (a path starting where the camera stands, a tour's stay) restarts nothing, so no frame
  // would finish again and the animation, Esc included, would wait for ever.
  if (_currentAnimation && engine()) engine()->RequestReset();
}

void HalvixPresetsController::cancelOperation() {
  if (_currentAnimation) _currentAnimation->cancel();
}

void HalvixPresetsController::FinishAnimationCallback(void* context) {
  auto* controller = static_cast<HalvixPresetsController*>(context);
  controller->didFinishAnimation();
  controller->mainController.updateDateTime();
}

void HalvixPresetsController::didFinishAnimation() {
  mainController.didEndAnimation();
  if (_currentAnimation) {
    std::unique_ptr<PresetAnimation> finished = std::move(_currentAnimation);
    finished->doFinalRender();
  }
  engine::RaytraceImpl* impl = engine();
  if (!impl) return;
  const engine::SunSettings sun = impl->GetBackgroundSettings();
  HXSIDateTime date{};
  engine::FromJulianDay(sun.julianDay, date.year, date.month, date.day, date.hour, date.min, date.sec, sun.longitude);
  renderer->dateTimeChanged(date);
}
