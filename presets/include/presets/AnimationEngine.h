// What a running animation needs of the engine, and where it reads the time. The application
// implements AnimationEngine over its RaytraceImpl; tests fake both.
#pragma once

#include <Eigen/Geometry>
#include <functional>

#include "engine/CameraHelpers.h"
#include "engine/EngineTypes.h"

class AnimationEngine {
 public:
  virtual ~AnimationEngine() = default;

  // The camera most recently queued on the engine (host frame, inches, Z up). Animations keep
  // its target and depth-of-field settings and replace only where it is and where it looks.
  virtual engine::Camera QueuedCamera() const = 0;
  virtual Eigen::Quaternionf GetQueuedCameraOrientation() const = 0;

  virtual void SetCamera(const engine::Camera& camera) = 0;
  virtual void SetJulianDay(double julianDay) = 0;
};

// Seconds as a double. GetTime, the wall clock, in the application.
using AnimationClock = std::function<double()>;
