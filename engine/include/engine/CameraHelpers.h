// Orientation maths of the walking camera, the host (Z up) <-> path tracer (Y up) frame swap,
// the pixel <-> world mapping of the render view, preset identifiers and the wall clock.
// Free functions without state or locks: any thread may call them.
//
// Frame: the host's world, Z up. An orientation q turns the base view direction (-1, 0, 0)
// into the view direction and the base up vector (0, 0, 1) into the up vector. Yaw turns
// about +Z, pitch about the yawed +Y; a positive pitch looks up. Angles are float radians.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <string>

namespace engine {

// The engine's single-precision pi. Camera, light-cone and sky angles go through this value,
// not the full-precision one, so that ToDegree(kEnginePi) is exactly 180.
inline constexpr float kEnginePi = 3.141592f;

// Angle between two vectors in [0, pi]. A zero vector is left unnormalised, so its angle to
// anything is pi/2.
float AngleBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b);

// Yaw is 0 along -X, +pi/2 along -Y, -pi/2 along +Y and +pi (never -pi) along +X. Straight up
// or down has no horizontal part and reports yaw pi/2.
void CalcYawPitch(const Eigen::Vector3f& direction, float& yaw, float& pitch);
void CalcYawPitch(const Eigen::Quaternionf& orientation, float& yaw, float& pitch);

Eigen::Vector3f CalcDirection(const Eigen::Quaternionf& orientation);
Eigen::Vector3f CalcUp(const Eigen::Quaternionf& orientation);

// Rotation by yaw about +Z, then by pitch about the yawed +Y: never rolls.
Eigen::Quaternionf CalcOrientation(float yaw, float pitch);
Eigen::Quaternionf CalcOrientation(const Eigen::Vector3f& direction);

// Same view direction, up vector back in the vertical plane through it.
Eigen::Quaternionf RemoveRoll(const Eigen::Quaternionf& orientation);

float ToDegree(float radians);

// (x, y, z) Z up -> (x, z, -y) Y up, and back. Pure permutations: no precision is lost.
Eigen::Vector3f ZuToYu(const Eigen::Vector3f& zUp);
Eigen::Vector3f YuToZu(const Eigen::Vector3f& yUp);

// The world point under view pixel `screen` on the plane one unit in front of the camera.
// Pixels count from the bottom-left corner, y upward. fovy is the vertical field of view.
Eigen::Vector3f ConvScreenToWorldPos(const Eigen::Vector2i& screen, const Eigen::Vector2i& viewSize,
                                     const Eigen::Vector3f& position,
                                     const Eigen::Vector3f& direction, const Eigen::Vector3f& up,
                                     float fovy);

// The world steps that one pixel covers, rightward and upward, at `distance` from the camera.
void GetPixelDeltaOfWorld(float distance, Eigen::Vector3f& horizontalStep,
                          Eigen::Vector3f& verticalStep, const Eigen::Vector2i& viewSize,
                          const Eigen::Vector3f& direction, const Eigen::Vector3f& up, float fovy);

// 16 random bytes from the OS as uppercase hex in groups 8-4-4-4-12 joined by hyphens
// (36 characters). ASCII only, so it converts to any string type unchanged.
std::string GetGuidName();

// Wall clock: seconds since the epoch, with microseconds.
double GetTime();

}  // namespace engine
