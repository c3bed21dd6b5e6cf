// A small model rendered to the end under the simulated sky at Greenwich, with the engine's
// default exposure, gamma and light factors, and helpers to read the published image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "engine/RaytraceImpl.h"

namespace engine {

// A flat quad of one material (inches, Z up); the host sends per vertex a position, a normal and
// two uv pairs.
void AddQuad(RaytraceImpl& engine, uint64_t id, const float (&corners)[4][3], const float (&normal)[3]);

struct SkyMoment {
  int preset = BackgroundSimulation_ClearSky;
  int month = 6;
  int day = 21;
  int hour = 12;  // universal time
  int minute = 0;
};

// A copy of the published image: blue, green, red, 255 per pixel.
struct RenderedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  // Mean red, green and blue (0 to 255) over the middle `share` of the width and height.
  Eigen::Vector3d CentreRgb(double share) const;
};

// Builds the model with `build` (materials, meshes and the camera), renders it at `width` x
// `height` for `samples` passes under the sky of `moment`, and copies the finished image.
// An empty image when the rendering did not finish within minutes.
RenderedImage RenderUnderSky(const std::function<void(RaytraceImpl&)>& build, const SkyMoment& moment,
                             uint32_t width, uint32_t height, int samples);

}  // namespace engine
