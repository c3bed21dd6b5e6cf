#include "engine/CameraHelpers.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

const Eigen::Vector3f kBaseDirection(-1.0f, 0.0f, 0.0f);
const Eigen::Vector3f kBaseUp(0.0f, 0.0f, 1.0f);

// Normalises only what has a length, so a degenerate camera stays degenerate instead of
// turning into NaN.
Eigen::Vector3f NormalizedIfNonZero(const Eigen::Vector3f& v) {
  const float lengthSquared = v.squaredNorm();
  return lengthSquared > 0.0f ? Eigen::Vector3f(v / std::sqrt(lengthSquared)) : v;
}

// The view's rightward axis and the half-height of the image plane one unit ahead.
struct ViewFrame {
  Eigen::Vector3f forward;
  Eigen::Vector3f up;
  Eigen::Vector3f right;
  float halfHeight;  // tan(fovy / 2)
};

ViewFrame MakeViewFrame(const Eigen::Vector3f& direction, const Eigen::Vector3f& up, float fovy) {
  ViewFrame frame;
  frame.forward = NormalizedIfNonZero(direction);
  frame.up = NormalizedIfNonZero(up);
  frame.right = NormalizedIfNonZero(frame.forward.cross(frame.up));
  frame.halfHeight = std::tan(fovy / 2.0f);
  return frame;
}

}  // namespace

float AngleBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
  const float cosine = std::clamp(NormalizedIfNonZero(a).dot(NormalizedIfNonZero(b)), -1.0f, 1.0f);
  return std::acos(cosine);
}

void CalcYawPitch(const Eigen::Vector3f& direction, float& yaw, float& pitch) {
  const Eigen::Vector3f horizontal(direction.x(), direction.y(), 0.0f);
  yaw = AngleBetween(horizontal, kBaseDirection);
  if (direction.y() > 0.0f) yaw = -yaw;
  pitch = AngleBetween(horizontal, direction);
  if (direction.z() < 0.0f) pitch = -pitch;
}

void CalcYawPitch(const Eigen::Quaternionf& orientation, float& yaw, float& pitch) {
  CalcYawPitch(CalcDirection(orientation), yaw, pitch);
}

Eigen::Vector3f CalcDirection(const Eigen::Quaternionf& orientation) {
  return orientation * kBaseDirection;
}

Eigen::Vector3f CalcUp(const Eigen::Quaternionf& orientation) { return orientation * kBaseUp; }

Eigen::Quaternionf CalcOrientation(float yaw, float pitch) {
  const Eigen::Quaternionf aboutZ(std::cos(yaw / 2.0f), 0.0f, 0.0f, std::sin(yaw / 2.0f));
  const Eigen::Quaternionf aboutY(std::cos(pitch / 2.0f), 0.0f, std::sin(pitch / 2.0f), 0.0f);
  return aboutZ * aboutY;
}

Eigen::Quaternionf CalcOrientation(const Eigen::Vector3f& direction) {
  float yaw = 0.0f;
  float pitch = 0.0f;
  CalcYawPitch(direction, yaw, pitch);
  return CalcOrientation(yaw, pitch);
}

Eigen::Quaternionf RemoveRoll(const Eigen::Quaternionf& orientation) {
  float yaw = 0.0f;
  float pitch = 0.0f;
  CalcYawPitch(orientation, yaw, pitch);
  return CalcOrientation(yaw, pitch);
}

float ToDegree(float radians) { return radians / kEnginePi * 180.0f; }

Eigen::Vector3f ZuToYu(const Eigen::Vector3f& zUp) {
  return Eigen::Vector3f(zUp.x(), zUp.z(), -zUp.y());
}

Eigen::Vector3f YuToZu(const Eigen::Vector3f& yUp) {
  return Eigen::Vector3f(yUp.x(), -yUp.z(), yUp.y());
}

Eigen::Vector3f ConvScreenToWorldPos(const Eigen::Vector2i& screen, const Eigen::Vector2i& viewSize,
                                     const Eigen::Vector3f& position,
                                     const Eigen::Vector3f& direction, const Eigen::Vector3f& up,
                                     float fovy) {
  const ViewFrame frame = MakeViewFrame(direction, up, fovy);
  const float width = static_cast<float>(viewSize.x());
  const float height = static_cast<float>(viewSize.y());
  const float right = (2.0f * static_cast<float>(screen.x()) - width) / height;
  const float upward = (2.0f * static_cast<float>(screen.y()) - height) / height;
  return position + frame.forward + right * frame.halfHeight * frame.right +
         upward * frame.halfHeight * frame.up;
}

void GetPixelDeltaOfWorld(float distance, Eigen::Vector3f& horizontalStep,
                          Eigen::Vector3f& verticalStep, const Eigen::Vector2i& viewSize,
                          const Eigen::Vector3f& direction, const Eigen::Vector3f& up, float fovy) {
  const ViewFrame frame = MakeViewFrame(direction, up, fovy);
  // Both steps use the height: pixels are square.
  const float perPixel = distance * (2.0f * frame.halfHeight / static_cast<float>(viewSize.y()));
  horizontalStep = perPixel * frame.right;
  verticalStep = perPixel * frame.up;
}

}  // namespace engine
