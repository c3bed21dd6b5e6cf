// An engine whose sky draws small faces, and helpers to read the sky back.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <Eigen/Core>

#include "engine/RaytraceImpl.h"

namespace engine {

class SkyEngineTest : public ::testing::Test {
 protected:
  // Faces of `faceSize` pixels keep the drawing quick; the panorama keeps its full size.
  void StartSky(int faceSize);
  void SetSun(float northAngle, float latitude, float longitude, int year, int month, int day, int hour,
              int minute, float timeZone);
  // What UpdateParams does when the sky changes, without the rest of a pass.
  void ApplySky();

  std::unique_ptr<RaytraceImpl> engine_ = std::make_unique<RaytraceImpl>();
};

// Host-frame direction of a panorama pixel (row 0 looks down, column 0 toward +Y).
Eigen::Vector3f PanoramaDirection(int row, int column);
// Kit frame (Y up, -Z north) to the host's Z-up frame.
Eigen::Vector3f KitToHost(const Eigen::Vector3f& kit);
// Row and column of the brightest panorama pixel.
std::pair<int, int> BrightestPanoramaPixel(const float* panorama);

}  // namespace engine
