// One navigation step of the render view as a pure function: from the held keys, buttons and
// modifiers, the pointer, the time since the last step and the engine's queued camera to the
// camera to queue (if it moved enough to matter) and, in date mode, the new Julian day.
//
// Host frame: inches, Z up, angles in radians. Positive yaw turns left, positive pitch looks up.
#pragma once

#include <Eigen/Core>
#include <optional>

#include "app/view/NavigationInput.h"
#include "engine/EngineTypes.h"

namespace view {

// Host units (inches) per second and radians per second before acceleration.
inline constexpr double kTranslationSpeed = 50.0;
inline constexpr double kRotationSpeed = 0.2617993877991494;  // pi / 12
// A stalled main loop must not turn into one huge jump: the single-precision 0.1 s.
inline constexpr double kMaxStepInterval = 0.10000000149011612;
inline constexpr double kMinAccelFactor = 1.0;
inline constexpr double kMaxAccelFactor = 10.0;
// Below these a step queues no camera, so an idle timer tick never restarts accumulation.
inline constexpr float kMinPositionChange = 1e-5f;
inline constexpr float kMinAngleChange = 1e-7f;

enum class MouseMode { None, Drive, DateTime, Pan, Orbit, Look };

// From the live button mask: left alone (middle ignored) drives or, with Control, changes the
// date; otherwise middle pans (Shift) or orbits; right alone looks around.
MouseMode SelectMouseMode(uint32_t pressedButtons, Modifiers modifiers);

// Seconds since the last step, capped; 0 before the first step (lastStepTime 0).
double StepInterval(double now, double lastStepTime);

// Shift ramps the factor up by 10 per second to 10; without Shift it falls by 20 per second
// back to 1.
double NextAccelFactor(double accelFactor, bool shift, double dt);

// The state a mouse press leaves for the steps that follow it.
struct PressAnchor {
  ViewPoint mouseStart;      // pointer at the press
  ViewPoint mouseLast;       // pointer at the previous step
  float clickedDepth = 0;    // pan: distance to the point under the middle-button press
  Eigen::Vector3f orbitCenter = Eigen::Vector3f::Zero();
};

struct NavigationInput {
  HeldKeys keys;
  uint32_t pressedButtons = 0;
  Modifiers modifiers;
  ViewPoint pointer;
  ViewSize viewSize;
  // Keys move the camera only while the view's window has the keyboard.
  bool isKeyWindow = true;
};

struct NavigationStep {
  double accelFactor = kMinAccelFactor;
  // The camera to queue; empty when the movement stayed under the thresholds.
  std::optional<engine::Camera> camera;
  // Date mode: the Julian day to queue.
  std::optional<double> julianDay;
};

NavigationStep ComputeNavigationStep(const NavigationInput& input, const PressAnchor& anchor,
                                     const engine::Camera& queued, double dt, double accelFactor,
                                     double julianDay);

}  // namespace view
