#include "SkyFixture.h"

#include <cmath>

#include "engine/DateHelpers.h"

namespace engine {

void SkyEngineTest::StartSky(int faceSize) {
  engine_->SetSkyFaceSize(faceSize, faceSize);
  engine_->InitBackground();
}

void SkyEngineTest::SetSun(float northAngle, float latitude, float longitude, int year, int month, int day,
                           int hour, int minute, float timeZone) {
  engine_->SetBackgroundSettings(SunSettings{northAngle, latitude, longitude,
                          ToJulianDay(year, month, day, hour, minute, 0, longitude), timeZone});
}

void SkyEngineTest::ApplySky() {
  engine_->CreateSimulationBackgroundTexture();
  engine_->UpdateOsprayBackgroundTexture();
}

Eigen::Vector3f PanoramaDirection(int row, int column) {
  const float e = static_cast<float>(row - 1024) / 1024.0f * static_cast<float>(M_PI / 2);
  const float a = 2.0f * static_cast<float>(M_PI) * static_cast<float>(column) / 4096.0f;
  return {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
}

Eigen::Vector3f KitToHost(const Eigen::Vector3f& kit) { return {kit.x(), -kit.z(), kit.y()}; }

std::pair<int, int> BrightestPanoramaPixel(const float* panorama) {
  std::pair<int, int> best{0, 0};
  float bestValue = -1.0f;
  for (int row = 0; row < 2048; ++row) {
    for (int column = 0; column < 4096; ++column) {
      const float* p = panorama + (static_cast<size_t>(row) * 4096 + column) * 4;
      if (p[0] + p[1] + p[2] > bestValue) {
        bestValue = p[0] + p[1] + p[2];
        best = {row, column};
      }
    }
  }
  return best;
}

}  // namespace engine
