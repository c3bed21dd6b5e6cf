// Everything the shaders need for one drawing, worked out once on the CPU from the atmosphere:
// the two Perez skies (sunlit and moonlit), the discs, haze, ground, stars and cloud lighting.
#pragma once

#include <Eigen/Core>

#include "skykit/SkyModel.h"

namespace SilverLining {

class Atmosphere;

struct SkyState {
  PerezSky sunSky;
  PerezSky moonSky;
  double nightGlow = 0.0;

  Eigen::Vector3d sunDirection = Eigen::Vector3d::UnitY();
  Eigen::Vector3d sunDiscRadiance = Eigen::Vector3d::Zero();  // at the centre of the disc
  double sunAngularRadius = 0.0;                              // radians
  double limbDarkening = 0.0;

  Eigen::Vector3d moonDirection = Eigen::Vector3d::UnitY();
  Eigen::Vector3d moonDiscRadiance = Eigen::Vector3d::Zero();  // of the fully lit surface
  double moonAngularRadius = 0.0;                              // radians

  Eigen::Vector3d hazeRadiance = Eigen::Vector3d::Zero();
  double hazeDensity = 0.0;    // per metre
  double hazeThickness = 0.0;  // metres
  Eigen::Vector3d groundRadiance = Eigen::Vector3d::Zero();

  Eigen::Matrix3d horizonToEquatorial = Eigen::Matrix3d::Identity();
  double starBrightness = 0.0;  // 0 by day, 1 in full night
  int starCells = 1;
  double starFraction = 0.0;
  double starFaintest = 0.0;
  double starBrightest = 0.0;
  double starFluxMag0 = 0.0;

  // The light the clouds scatter: the sun while it is up, else the moon.
  Eigen::Vector3d lightDirection = Eigen::Vector3d::UnitY();
  Eigen::Vector3d lightIrradiance = Eigen::Vector3d::Zero();  // sky radiance units times sr
  Eigen::Vector3d ambientZenith = Eigen::Vector3d::Zero();
  Eigen::Vector3d ambientHorizon = Eigen::Vector3d::Zero();
};

SkyState ComputeSkyState(const Atmosphere& atmosphere);

// The sky's radiance in a direction as DrawSky paints it, without discs and stars: the CPU
// twin of the sky shader, used for the haze colour and the clouds' ambient light.
Eigen::Vector3d DomeRadiance(const SkyState& state, const Eigen::Vector3d& direction);

}  // namespace SilverLining
