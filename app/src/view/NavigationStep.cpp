#include "app/view/NavigationStep.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

#include "app/view/ViewVectors.h"
#include "engine/CameraHelpers.h"

namespace view {

namespace {

// Date mode: 100 pixels of drag move the clock 3 hours per second, or with Shift 182.5 whole
// days per second (truncated toward zero, so a small drag changes nothing).
constexpr double kHoursDragRate = 0.125;
constexpr double kDaysDragRate = 182.5;
constexpr double kDateDragPixels = 100.0;
// Look and orbit: 1000 pixels of drag turn by pi.
constexpr float kTurnDragPixels = 1000.0f;

// The horizontal direction a drive moves along. Looking steeply up or down, the up vector's
// horizontal part points the way the view faces (or away from it), so it stands in for the
// direction's; the sign cases keep a pointer above the press driving forward.
Eigen::Vector3f DriveForward(const Eigen::Vector3f& d, const Eigen::Vector3f& u) {
  const float horizontalD = Eigen::Vector2f(d.x(), d.y()).norm();
  const float horizontalU = Eigen::Vector2f(u.x(), u.y()).norm();
  Eigen::Vector3f forward = horizontalD > horizontalU ? Eigen::Vector3f(d.x(), d.y(), 0.0f)
                                                      : Eigen::Vector3f(u.x(), u.y(), 0.0f);
  const bool negate = (d.z() > 0 && u.z() <= 0) ||
                      (d.z() > 0 && u.z() > 0 && horizontalU >= horizontalD) ||
                      (d.z() <= 0 && u.z() <= 0 && horizontalD > horizontalU);
  if (negate) forward = -forward;
  return NormalisedOrSame(forward);
}

struct Motion {
  Eigen::Vector3f move = Eigen::Vector3f::Zero();
  float yaw = 0;
  float pitch = 0;
};

// Pitch first, about the camera's side axis, then yaw about the world vertical.
Eigen::Matrix3f Rotation(float yaw, float pitch, const Eigen::Vector3f& d, const Eigen::Vector3f& u) {
  const Eigen::Vector3f side = NormalisedOrSame(d.cross(u));
  return (Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitZ()) * Eigen::AngleAxisf(pitch, side))
      .toRotationMatrix();
}

}  // namespace

MouseMode SelectMouseMode(uint32_t pressedButtons, Modifiers modifiers) {
  const uint32_t leftRight = pressedButtons & (MouseButton_Left | MouseButton_Right);
  if (leftRight == MouseButton_Left) return modifiers.control ? MouseMode::DateTime : MouseMode::Drive;
  if (pressedButtons & MouseButton_Middle) return modifiers.shift ? MouseMode::Pan : MouseMode::Orbit;
  if (pressedButtons == MouseButton_Right) return MouseMode::Look;
  return MouseMode::None;
}

double StepInterval(double now, double lastStepTime) {
  if (lastStepTime == 0.0) return 0.0;
  return std::min(now - lastStepTime, kMaxStepInterval);
}

double NextAccelFactor(double accelFactor, bool shift, double dt) {
  if (shift) return std::min(accelFactor + 10.0 * dt, kMaxAccelFactor);
  if (accelFactor > kMinAccelFactor) return std::max(accelFactor - 20.0 * dt, kMinAccelFactor);
  return accelFactor;
}

NavigationStep ComputeNavigationStep(const NavigationInput& input, const PressAnchor& anchor,
                                     const engine::Camera& queued, double dt, double accelFactor,
                                     double julianDay) {
  NavigationStep step;
  step.accelFactor = NextAccelFactor(accelFactor, input.modifiers.shift, dt);

  const Eigen::Vector3f p = ToVector(queued.position);
  const Eigen::Vector3f d = NormalisedOrSame(ToVector(queued.direction));
  const Eigen::Vector3f u = NormalisedOrSame(ToVector(queued.up));

  const double dxs = input.pointer.x - anchor.mouseStart.x;
  const double dys = input.pointer.y - anchor.mouseStart.y;
  const double dx = input.pointer.x - anchor.mouseLast.x;
  const double dy = input.pointer.y - anchor.mouseLast.y;
  const float turnYaw = static_cast<float>(dx) / -kTurnDragPixels * engine::kEnginePi;
  const float turnPitch = static_cast<float>(dy) / -kTurnDragPixels * engine::kEnginePi;

  Motion motion;
  switch (SelectMouseMode(input.pressedButtons, input.modifiers)) {
    case MouseMode::Drive: {
      const double tenth = input.viewSize.height / 10.0;
      motion.yaw = static_cast<float>(-(dxs / tenth) * kRotationSpeed * dt);
      const double distance = (-dys / tenth) * kTranslationSpeed * step.accelFactor;
      motion.move = DriveForward(d, u) * static_cast<float>(distance * dt);
      break;
    }
    case MouseMode::DateTime: {
      const double drag = dxs / kDateDragPixels;
      step.julianDay = input.modifiers.shift ? julianDay + std::trunc(drag * kDaysDragRate * dt)
                                             : julianDay + drag * kHoursDragRate * dt;
      break;
    }
    case MouseMode::Pan: {
      Eigen::Vector3f horizontal, vertical;
      const Eigen::Vector2i size(static_cast<int>(input.viewSize.width),
                                 static_cast<int>(input.viewSize.height));
      engine::GetPixelDeltaOfWorld(anchor.clickedDepth, horizontal, vertical, size, d, u, queued.fov);
      // The scene follows the pointer.
      motion.move = vertical * static_cast<float>(dy) - horizontal * static_cast<float>(dx);
      break;
    }
    case MouseMode::Orbit: {
      motion.yaw = turnYaw;
      motion.pitch = turnPitch;
      const Eigen::Vector3f arm = p - anchor.orbitCenter;
      motion.move = Rotation(motion.yaw, motion.pitch, d, u) * arm - arm;
      break;
    }
    case MouseMode::Look:
      motion.yaw = turnYaw;
      motion.pitch = turnPitch;
      break;
    case MouseMode::None:
      break;
  }

  if (input.isKeyWindow) {
    const Eigen::Vector3f ahead = NormalisedOrSame(Eigen::Vector3f(d.x(), d.y(), 0.0f));
    const Eigen::Vector3f leftward = NormalisedOrSame(Eigen::Vector3f(-d.y(), d.x(), 0.0f));
    const float s = static_cast<float>(kTranslationSpeed * step.accelFactor * dt);
    if (input.keys.left) motion.move += leftward * s;
    if (input.keys.right) motion.move -= leftward * s;
    if (input.keys.forward) motion.move += ahead * s;
    if (input.keys.backward) motion.move -= ahead * s;
    if (input.keys.space) motion.move.z() += input.modifiers.shift ? -s : s;
  }

  const bool moved = motion.move.norm() >= kMinPositionChange ||
                     std::abs(motion.pitch) >= kMinAngleChange || std::abs(motion.yaw) >= kMinAngleChange;
  if (!moved) return step;

  const Eigen::Matrix3f rotation = Rotation(motion.yaw, motion.pitch, d, u);
  engine::Camera camera = queued;  // navigation never changes the target or the lens
  StoreVector(p + motion.move, camera.position);
  StoreVector(NormalisedOrSame(rotation * d), camera.direction);
  StoreVector(NormalisedOrSame(rotation * u), camera.up);
  step.camera = camera;
  return step;
}

}  // namespace view
