// Plays the key frames of a camera path in real time, straight lines and shorter arcs between
// consecutive keys, and the sun's date with them when asked to.
#pragma once

#include <cstddef>
#include <vector>

#include "presets/CameraKeyFrame.h"
#include "presets/PresetAnimation.h"

class ViewPresetPlayCameraPathAnimation : public PresetAnimation {
 public:
  // Copies the key frames: the preset may be edited or deleted while the path plays.
  ViewPresetPlayCameraPathAnimation(AnimationEngine* engine, AnimationClock clock,
                                    std::vector<CameraKeyFrame> keyFrames, bool useTime);

  void start() override;
  void tick() override;
  void doFinalRender() override;

 private:
  void ShowKey(const CameraKeyFrame& key);

  const std::vector<CameraKeyFrame> keyFrames;
  const bool useTime;  // also drive the sun's Julian day
  double startTime = 0;
  double duration = 0;  // time of the last key frame
  size_t nextKey = 0;   // the first key later than the elapsed time; only grows
};
