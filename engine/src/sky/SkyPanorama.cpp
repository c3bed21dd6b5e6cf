// Resampling the sky cube into the equirectangular environment map.
#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>

#include "sky/Background.h"

namespace engine {

namespace {

// Cube face and texture coordinates (u across, v upward, 0 to 1) of a host-frame direction.
struct FaceCoordinates {
  int face;
  float u, v;
};

FaceCoordinates ToFace(const Eigen::Vector3f& d) {
  const float ax = std::fabs(d.x()), ay = std::fabs(d.y()), az = std::fabs(d.z());
  // Ties go to y over x, and to z over either.
  char axis;
  if (ax > ay) {
    axis = ax > az ? 'x' : 'z';
  } else {
    axis = ay > az ? 'y' : 'z';
  }
  switch (axis) {
    case 'x':
      return d.x() > 0 ? FaceCoordinates{3, 0.5f - d.y() / (2 * ax), 0.5f + d.z() / (2 * ax)}
                       : FaceCoordinates{1, 0.5f + d.y() / (2 * ax), 0.5f + d.z() / (2 * ax)};
    case 'y':
      return d.y() > 0 ? FaceCoordinates{0, 0.5f + d.x() / (2 * ay), 0.5f + d.z() / (2 * ay)}
                       : FaceCoordinates{2, 0.5f - d.x() / (2 * ay), 0.5f + d.z() / (2 * ay)};
    default:
      return d.z() > 0 ? FaceCoordinates{4, 0.5f + d.x() / (2 * az), 0.5f - d.y() / (2 * az)}
                       : FaceCoordinates{5, 0.5f + d.x() / (2 * az), 0.5f + d.y() / (2 * az)};
  }
}

}  // namespace

Eigen::Vector3f Background::GetBackgroundColor(const Eigen::Vector3f& direction, bool rgbOrder) const {
  FaceCoordinates f = ToFace(direction);
  const float* face = skyFaces_[f.face].get();
  // A zero or non-finite direction, or a face not drawn, has no colour.
  if (!face || !std::isfinite(f.u) || !std::isfinite(f.v)) return Eigen::Vector3f::Zero();
  f.u = std::clamp(f.u, 0.0f, 1.0f);
  f.v = std::clamp(f.v, 0.0f, 1.0f);
  const auto column = static_cast<int64_t>(f.u * static_cast<float>(skyFaceWidth_ - 1));
  const auto row = static_cast<int64_t>((1.0f - f.v) * static_cast<float>(skyFaceHeight_ - 1));
  const float* pixel = face + (row * skyFaceWidth_ + column) * 4;
  return rgbOrder ? Eigen::Vector3f(pixel[0], pixel[1], pixel[2]) : Eigen::Vector3f(pixel[2], pixel[1], pixel[0]);
}

void Background::GetBackgroundColor(std::vector<Eigen::Vector3f>& colors) const {
  // A coarse survey of the sky: every 30 degrees of azimuth at every 30 degrees of elevation.
  constexpr float kPi = 3.141592f;
  for (int elevation = -60; elevation <= 90; elevation += 30) {
    for (int azimuth = 0; azimuth < 360; azimuth += 30) {
      const float e = static_cast<float>(elevation) * kPi / 180.0f, a = static_cast<float>(azimuth) * kPi / 180.0f;
      colors.push_back(GetBackgroundColor({std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)}, true));
    }
  }
}

std::unique_ptr<float[]> Background::CreateBackgroundPanoramicImage() {
  constexpr int kWidth = 4096, kHeight = 2048;
  constexpr float kPi = 3.141592f;
  // The kit's radiance over 75 gives the path tracer's environment in its units.
  constexpr float kScale = 1.0f / 75.0f;
  // Every texel is written below: no need to clear the 128 MiB first.
  std::unique_ptr<float[]> image(new float[static_cast<size_t>(kWidth) * kHeight * 4]);
  std::vector<float> sinAzimuth(kWidth), cosAzimuth(kWidth);
  for (int column = 0; column < kWidth; ++column) {
    const float azimuth = 2.0f * kPi * static_cast<float>(column) / static_cast<float>(kWidth);
    sinAzimuth[column] = std::sin(azimuth);
    cosAzimuth[column] = std::cos(azimuth);
  }
  // Row 0 looks straight down, row 1024 at the horizon; column 0 toward +Y, 1024 toward +X.
  tbb::parallel_for(0, kHeight, [&](int row) {
    const float elevation = static_cast<float>(row - kHeight / 2) / static_cast<float>(kHeight / 2) * (kPi / 2.0f);
    const float ce = std::cos(elevation), se = std::sin(elevation);
    float* out = image.get() + static_cast<size_t>(row) * kWidth * 4;
    for (int column = 0; column < kWidth; ++column, out += 4) {
      const Eigen::Vector3f bgr = GetBackgroundColor({sinAzimuth[column] * ce, cosAzimuth[column] * ce, se}, false);
      out[0] = bgr[2] * kScale;
      out[1] = bgr[1] * kScale;
      out[2] = bgr[0] * kScale;
      out[3] = 1.0f;
    }
  });
  return image;
}

}  // namespace engine
