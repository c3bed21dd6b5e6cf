/*
 * Evaluates a sky model from a light source's direction, with y up. MakePerezSky turns the
 * direction and a turbidity into five distribution coefficients for each of luminance Y and
 * chromaticity x and y. It also stores each zenith value divided by that channel's distribution at
 * the zenith. SkyRadiance scales the distribution for any direction by that ratio, stretches the
 * chromaticity about the white point and converts xyY to linear RGB. The other helpers give air
 * mass, per-primary transmittance and twilight dimming from altitudes in degrees.
 */
#include "skykit/SkyModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SilverLining {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Zenith angle of the source as the model sees it: it has no data below the horizon.
double ModelSunZenith(const Eigen::Vector3d& source) {
  // A source at y = -0.3 clamps to 0 and gives acos(0) = pi/2, the horizon, so everything below
  // uses horizon values.
  return std::acos(std::clamp(source.y(), 0.0, 1.0));
}

}  // namespace

// Density 0.003 gives 2 + 3 = 5; zero or negative density gives 2, and 0.008 or more gives 10.
double TurbidityFromHazeDensity(double density) { return std::clamp(2.0 + density * 1000.0, 2.0, 10.0); }

PerezSky MakePerezSky(const Eigen::Vector3d& sourceDirection, double T, double luminanceScale, double chroma) {
  PerezSky sky;
  // Normalised so that its dot product with a unit direction is the cosine of the angle between
  // them.
  sky.source = sourceDirection.normalized();
  sky.luminanceScale = luminanceScale;
  sky.chroma = chroma;
  sky.Y = {0.1787 * T - 1.4630, -0.3554 * T + 0.4275, -0.0227 * T + 5.3251, 0.1206 * T - 2.5771,
           -0.0670 * T + 0.3703};
  sky.x = {-0.0193 * T - 0.2592, -0.0665 * T + 0.0008, -0.0004 * T + 0.2125, -0.0641 * T - 0.8989,
           -0.0033 * T + 0.0452};
  sky.y = {-0.0167 * T - 0.2608, -0.0950 * T + 0.0092, -0.0079 * T + 0.2102, -0.0441 * T - 1.6537,
           -0.0109 * T + 0.0529};

  const double ts = ModelSunZenith(sky.source);
  const double chi = (4.0 / 9.0 - T / 120.0) * (std::numbers::pi - 2.0 * ts);
  // Floored at zero: at the horizon chi is 0, leaving -0.2155 T + 2.4192, which is negative for T
  // above about 11.2.
  const double zenithY = std::max(0.0, (4.0453 * T - 4.9710) * std::tan(chi) - 0.2155 * T + 2.4192);
  const double t2 = ts * ts, t3 = t2 * ts;
  const double zenithx = T * T * (0.00166 * t3 - 0.00375 * t2 + 0.00209 * ts) +
                         T * (-0.02903 * t3 + 0.06377 * t2 - 0.03202 * ts + 0.00394) +
                         (0.11693 * t3 - 0.21196 * t2 + 0.06052 * ts + 0.25886);
  const double zenithy = T * T * (0.00275 * t3 - 0.00610 * t2 + 0.00317 * ts) +
                         T * (-0.04214 * t3 + 0.08970 * t2 - 0.04153 * ts + 0.00516) +
                         (0.15346 * t3 - 0.26756 * t2 + 0.06670 * ts + 0.26688);
  // The zenith is seen at gamma = ts with cosTheta 1, so these ratios make SkyRadiance at (0, 1,
  // 0) return exactly zenithY, zenithx and zenithy.
  sky.zenithOverF0 = {zenithY / PerezFunction(sky.Y, 1.0, ts), zenithx / PerezFunction(sky.x, 1.0, ts),
                      zenithy / PerezFunction(sky.y, 1.0, ts)};
  return sky;
}

double PerezFunction(const PerezCoefficients& c, double cosTheta, double gamma) {
  const double cosGamma = std::cos(gamma);
  // The 0.01 floor keeps exp(B / cosTheta) finite at the horizon.
  return (1.0 + c.A * std::exp(c.B / std::max(cosTheta, 0.01))) *
         (1.0 + c.C * std::exp(c.D * gamma) + c.E * cosGamma * cosGamma);
}

Eigen::Vector3d SkyRadiance(const PerezSky& sky, const Eigen::Vector3d& direction) {
  // The model stops at the horizon: below it, the horizon's value in the same azimuth.
  Eigen::Vector3d d(direction.x(), std::max(direction.y(), 0.0), direction.z());
  // Straight down, (0, -1, 0) flattens to zero length and falls back to UnitX, a horizon
  // direction.
  d = d.norm() > 1e-9 ? d.normalized() : Eigen::Vector3d::UnitX();
  // Clamped because rounding can push the dot product of unit vectors just past ±1, where acos
  // gives NaN.
  const double gamma = std::acos(std::clamp(d.dot(sky.source), -1.0, 1.0));
  const double Y = sky.zenithOverF0.x() * PerezFunction(sky.Y, d.y(), gamma);
  const double x = sky.zenithOverF0.y() * PerezFunction(sky.x, d.y(), gamma);
  const double y = sky.zenithOverF0.z() * PerezFunction(sky.y, d.y(), gamma);
  const Eigen::Vector2d xy = StretchChroma(x, y, sky.chroma);
  return XyYToLinearRGB(xy.x(), xy.y(), Y * sky.luminanceScale);
}

Eigen::Vector2d StretchChroma(double x, double y, double factor) {
  const Eigen::Vector2d white(0.3127, 0.3290);
  return white + factor * (Eigen::Vector2d(x, y) - white);
}

Eigen::Vector3d XyYToLinearRGB(double x, double y, double Y) {
  // Zero y would divide by zero; no light gives black.
  if (y <= 0.0 || Y <= 0.0) return Eigen::Vector3d::Zero();
  const double X = x / y * Y;
  const double Z = (1.0 - x - y) / y * Y;
  const Eigen::Vector3d rgb(3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                            0.0557 * X - 0.2040 * Y + 1.0570 * Z);
  // Colours outside the RGB gamut have negative components, clipped here to zero.
  return rgb.cwiseMax(0.0);
}

double RelativeAirMass(double altitudeDegrees) {
  const double zenith = 90.0 - std::max(altitudeDegrees, 0.0);
  // At the horizon, zenith 90 gives 1 / (0 + 0.50572 × 6.08^-1.6364) ≈ 38 air masses; at the
  // zenith it is about 1.
  return 1.0 / (std::cos(zenith * kDeg) + 0.50572 * std::pow(96.07995 - zenith, -1.6364));
}

Eigen::Vector3d AtmosphericTransmittance(double altitudeDegrees, double turbidity) {
  // Dominant wavelengths of the sRGB primaries: 610, 550 and 465 nm.
  static constexpr double kWavelengthMicrons[3] = {0.61, 0.55, 0.465};
  // Turbidity 2 gives beta ≈ 0.046; turbidity 10 gives about 0.415.
  const double angstromBeta = 0.04608 * turbidity - 0.04586;
  const double airMass = RelativeAirMass(altitudeDegrees);
  Eigen::Vector3d result;
  for (int i = 0; i < 3; ++i) {
    const double l = kWavelengthMicrons[i];
    const double l2 = l * l, l4 = l2 * l2;
    const double rayleigh = 0.008569 / l4 * (1.0 + 0.0113 / l2 + 0.00013 / l4);
    // Haze scatters less at longer wavelengths, falling with the wavelength to the power -1.3.
    const double aerosol = angstromBeta * std::pow(l, -1.3);
    result[i] = std::exp(-airMass * (rayleigh + aerosol));
  }
  return result;
}

double TwilightScale(double sunAltitudeDegrees) {
  // About half a decade of brightness per degree of depression: civil twilight ends three
  // decades below sunset, astronomical twilight at black.
  return sunAltitudeDegrees >= 0.0 ? 1.0 : std::exp(1.15 * sunAltitudeDegrees);
}

}  // namespace SilverLining
