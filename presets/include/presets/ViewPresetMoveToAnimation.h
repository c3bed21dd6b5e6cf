// Brings the camera to a view: at once when the view's `jump` is set, otherwise in an eased
// two-second move (accelerate over the first quarter, glide, decelerate over the last).
#pragma once

#include "presets/Preset.h"
#include "presets/PresetAnimation.h"

class ViewPresetMoveToAnimation : public PresetAnimation {
 public:
  // Starts from the engine's queued camera. A dated view sets the sun's date right here, so
  // the sky changes as the move begins.
  ViewPresetMoveToAnimation(AnimationEngine* engine, AnimationClock clock,
                            const ViewPreset& targetView);

  void start() override;
  void tick() override;
  void doFinalRender() override;

 private:
  // Fraction of the way at `elapsed` seconds into the move.
  float ProgressAt(float elapsed) const;

  const ViewPreset targetView;  // a copy: the preset may be edited or deleted meanwhile
  const float duration = 2.0f;
  const Eigen::Vector3f startPosition;
  const Eigen::Quaternionf startOrientation;
  const float accelEnd = 0.25f * duration;
  const float decelStart = 0.75f * duration;
  double startTime = 0;
};
