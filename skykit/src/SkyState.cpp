#include "SkyState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skykit/Atmosphere.h"

namespace SilverLining {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The kit's light colours c stand for an irradiance of kIrradiancePerColorUnit x c in sky
// radiance units times steradians: a sun of colour 25 throws about 75 on the ground, some ten
// times what a clear sky adds, as outdoors.
constexpr double kIrradiancePerColorUnit = 3.0;

}  // namespace

SkyState ComputeSkyState(const Atmosphere& atmosphere) {
  const KitSettings& k = atmosphere.GetSettings();
  const Ephemeris& eph = atmosphere.GetEphemeris();
  const double turbidity = atmosphere.GetTurbidity();
  const double sunAltitude = eph.GetSunHorizonCoordinates().altitude;
  const double moonAltitude = eph.GetMoonHorizonCoordinates().altitude;

  SkyState s;
  s.sunDirection = eph.GetSunPositionHorizon();
  s.moonDirection = eph.GetMoonPositionHorizon();
  const double scale = k.outputScale;
  s.sunSky = MakePerezSky(s.sunDirection, turbidity, scale * TwilightScale(sunAltitude), k.skyChroma);
  // The moonlit sky is the daylit one dimmed by its ratio and the phase.
  s.moonSky = MakePerezSky(s.moonDirection, turbidity,
                           moonAltitude > 0.0 ? scale * k.moonSkyRatio * eph.GetMoonIlluminatedFraction() : 0.0,
                           k.skyChroma);
  s.nightGlow = scale * k.nightGlow;

  s.sunAngularRadius = k.sunAngularRadius * kDeg;
  s.limbDarkening = k.limbDarkening;
  s.sunDiscRadiance = scale * k.sunDiscRadiance * AtmosphericTransmittance(sunAltitude, turbidity);
  s.moonAngularRadius = k.moonAngularRadius * kDeg;
  s.moonDiscRadiance = scale * k.moonDiscRadiance * AtmosphericTransmittance(moonAltitude, turbidity);

  const Haze& haze = atmosphere.GetHaze();
  s.hazeDensity = haze.density;
  s.hazeThickness = haze.depth > 0.0 ? haze.depth : k.hazeThickness;

  const bool sunUp = atmosphere.IsSunUp();
  s.lightDirection = sunUp ? s.sunDirection : s.moonDirection;
  s.lightIrradiance = kIrradiancePerColorUnit * (sunUp ? atmosphere.SunLight() : atmosphere.MoonLight());

  // Average the dome at the horizon and near the zenith; haze, ground and cloud shading take
  // their ambient light from these.
  Eigen::Vector3d horizon = Eigen::Vector3d::Zero();
  constexpr int kAzimuths = 8;
  for (int i = 0; i < kAzimuths; ++i) {
    const double a = 2.0 * std::numbers::pi * i / kAzimuths;
    horizon += DomeRadiance(s, Eigen::Vector3d(std::sin(a), 0.05, -std::cos(a)).normalized());
  }
  s.ambientHorizon = horizon / kAzimuths;
  s.ambientZenith = DomeRadiance(s, Eigen::Vector3d::UnitY());
  // Haze is lit by the sky around it: it takes the horizon's colour, tinted by its own.
  s.hazeRadiance = haze.color.cwiseProduct(s.ambientHorizon);

  // Lambertian ground under the sun, as much of it as the clouds let through, and a sky about
  // as bright as its average.
  const Eigen::Vector3d skyIrradiance = std::numbers::pi * 0.5 * (s.ambientZenith + s.ambientHorizon);
  const Eigen::Vector3d sunIrradiance = s.lightIrradiance * std::max(s.lightDirection.y(), 0.0) *
                                        atmosphere.CloudTransmittance(s.lightDirection);
  s.groundRadiance = k.groundAlbedo / std::numbers::pi * (skyIrradiance + sunIrradiance);

  s.horizonToEquatorial = eph.GetEquatorialToHorizon().transpose();
  // Stars come out between the end of civil twilight and the start of astronomical night.
  s.starBrightness = std::clamp((-sunAltitude - 4.0) / 8.0, 0.0, 1.0);
  s.starCells = k.starCells;
  s.starFraction = k.starFraction;
  s.starFaintest = k.starFaintest;
  s.starBrightest = k.starBrightest;
  s.starFluxMag0 = scale * k.starFluxMag0;
  return s;
}

Eigen::Vector3d DomeRadiance(const SkyState& s, const Eigen::Vector3d& direction) {
  return SkyRadiance(s.sunSky, direction) + SkyRadiance(s.moonSky, direction) +
         Eigen::Vector3d::Constant(s.nightGlow);
}

}  // namespace SilverLining
