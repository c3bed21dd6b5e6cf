// A small yard sent to an engine call by call, the way the host sends a model: materials (one
// with a colour texture file), meshes with several placements, an omni and a spot light, the sun
// settings and the camera. The camera looks straight down on the yard, so every point of the
// floor can be found in the image from the camera alone.
#pragma once

#include <Eigen/Core>
#include <string>

#include "engine/RaytraceImpl.h"

namespace engine {

// Where things stand, host frame: inches, Z up, the floor at z = 0.
namespace yard {

// Straight down from 480 inches, +Y toward the top of the image and +X toward its right.
inline const Eigen::Vector3f kCameraPosition{0, 0, 480};
inline const Eigen::Vector3f kCameraDirection{0, 0, -1};
inline const Eigen::Vector3f kCameraUp{0, 1, 0};
inline constexpr float kCameraFov = 0.9f;  // vertical, radians

// A white pillar in the middle of the view, the one tall thing near it: its shadow is the only
// one that can fall within kClearRadius of its axis.
inline const Eigen::Vector3f kPillarBase{0, 0, 0};
inline constexpr float kPillarHalfWidth = 15;
inline constexpr float kPillarHeight = 120;
inline constexpr float kClearRadius = 150;

// The spot light hangs above the centre of its pool and shines straight down.
inline const Eigen::Vector3f kSpotPosition{210, -150, 100};
inline constexpr float kSpotInnerAngle = 0.25f;  // half-angles from the axis, radians
inline constexpr float kSpotOuterAngle = 0.35f;

// A low glowing box, and the centre of its top face.
inline const Eigen::Vector3f kLampTop{190, 150, 20};
inline constexpr float kLampHalfWidth = 20;

// A square lying on the floor with the colour texture on it: the texture's lower-left quarter
// is red and the rest blue. Its uv run from (0, 0) at the lower-left corner to (1, 1).
inline const Eigen::Vector3f kTextureCentre{-200, -140, 0.5f};
inline constexpr float kTextureHalfWidth = 55;

}  // namespace yard

// The yard's colour texture, written as a PNG file into a scratch folder of its own and removed
// with it.
class CheckerTextureFile {
 public:
  CheckerTextureFile();
  ~CheckerTextureFile();
  CheckerTextureFile(const CheckerTextureFile&) = delete;
  CheckerTextureFile& operator=(const CheckerTextureFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// Everything the host sends before PrepareRendering, with `texturePath` as the textured
// material's file. The sun stands at mid-morning in early summer at Greenwich.
void SendYard(RaytraceImpl& engine, const std::string& texturePath, uint32_t width, uint32_t height);

}  // namespace engine
