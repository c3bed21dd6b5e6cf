// A preset being played: it drives the engine's camera (and, for dated presets, the sun's
// Julian day) in real time. There is no timer: the owner calls tick() once per finished frame,
// and each step places the camera where it should be at that moment on the clock.
//
// Calling order: SetFinishAnimationCallback, start(), tick() per finished frame, cancel() when
// the user stops it. The finish callback may run inside start() or tick() and may delete the
// animation; an animation touches nothing of itself after calling done().
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "presets/AnimationEngine.h"

class PresetAnimation {
 public:
  using FinishCallbackFunction = void (*)(void* context);

  PresetAnimation(AnimationEngine* engine, AnimationClock clock);
  virtual ~PresetAnimation() = default;
  PresetAnimation(const PresetAnimation&) = delete;
  PresetAnimation& operator=(const PresetAnimation&) = delete;

  virtual void start() {}
  virtual void tick() {}
  // Puts the animation's final camera, also after a cancel.
  virtual void doFinalRender() {}

  void SetFinishAnimationCallback(FinishCallbackFunction callback, void* context);
  // Takes effect on the next tick(), which finishes.
  void cancel() { isCancelled = true; }

 protected:
  // Reports the end once; the callback may delete this animation, so callers return at once.
  void done();
  double Now() const { return clock(); }
  // Moves and turns the camera, keeping the queued camera's target and depth of field.
  void ShowCamera(const Eigen::Vector3f& position, const Eigen::Vector3f& direction,
                  const Eigen::Vector3f& up, float fov);

  AnimationEngine* engine;
  bool isDone = false;       // the final camera has been set
  bool isCancelled = false;  // the user asked to stop

 private:
  AnimationClock clock;
  FinishCallbackFunction finishCallback = nullptr;
  void* finishContext = nullptr;
  bool finishReported = false;
};
