#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/DateHelpers.h"
#include "skykit/Ephemeris.h"

namespace engine {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;
constexpr double kArcsecond = kDegree / 3600.0;

}  // namespace

double Compact(double x, double m) { return x - std::floor(x / m) * m; }

double Table_Value(double a, double b, double c, double d, double f1, double f2) {
  const double along1 = f1 / 10.0;
  const double along2 = f2 / 10.0;
  const double first = a + (b - a) * along1;
  const double second = c + (d - c) * along1;
  return first + (second - first) * along2;
}

// The sidereal time, obliquity and frame conversions are the sky kit's: one ephemeris for the
// sky that is drawn and for these helpers.

double LST(double julianDay, double longitude) {
  return Compact(SilverLining::GreenwichMeanSiderealTime(julianDay) + longitude, 360.0) / 15.0;
}

double C_1900(double julianDay) { return (julianDay - 2415021.0) / kDaysPerCentury; }

double J_1800(double julianDay) { return (julianDay - 2378496.0) / kDaysPerCentury; }

double Obl(double julianDay) { return SilverLining::MeanObliquity(julianDay); }

void LamToRa(double lambda, double beta, double julianDay, double& rightAscension,
             double& declination) {
  const SilverLining::EquatorialCoordinates eq =
      SilverLining::EclipticToEquatorial({lambda, beta}, Obl(julianDay));
  rightAscension = eq.rightAscension;
  declination = eq.declination;
}

void RaToLam(double rightAscension, double declination, double julianDay, double& lambda,
             double& beta) {
  const SilverLining::EclipticCoordinates ecliptic =
      SilverLining::EquatorialToEcliptic({rightAscension, declination}, Obl(julianDay));
  lambda = ecliptic.longitude;
  beta = ecliptic.latitude;
}

void Az_El(double rightAscension, double declination, double julianDay, double latitude,
           double longitude, double& azimuth, double& elevation) {
  const SilverLining::HorizonCoordinates horizon = SilverLining::GeometricHorizon(
      {rightAscension, declination}, julianDay, latitude, longitude);
  azimuth = horizon.azimuth;
  elevation = horizon.altitude;
}

void Precession(double rightAscension, double declination, double fromJulianDay, double toJulianDay,
                double& precessedRightAscension, double& precessedDeclination) {
  // T: the starting epoch from J2000.0; t: the interval; both in Julian centuries.
  const double T = (fromJulianDay - kJ2000) / kDaysPerCentury;
  const double t = (toJulianDay - fromJulianDay) / kDaysPerCentury;
  const double common = 2306.2181 + 1.39656 * T - 0.000139 * T * T;
  const double zeta =
      (common * t + (0.30188 - 0.000344 * T) * t * t + 0.017998 * t * t * t) * kArcsecond;
  const double z =
      (common * t + (1.09468 + 0.000066 * T) * t * t + 0.018203 * t * t * t) * kArcsecond;
  const double theta = ((2004.3109 - 0.85330 * T - 0.000217 * T * T) * t -
                        (0.42665 + 0.000217 * T) * t * t - 0.041833 * t * t * t) *
                       kArcsecond;
  const double a = rightAscension * kDegree + zeta;
  const double d = declination * kDegree;
  const double x = std::cos(theta) * std::cos(d) * std::cos(a) - std::sin(theta) * std::sin(d);
  const double y = std::cos(d) * std::sin(a);
  const double s = std::sin(theta) * std::cos(d) * std::cos(a) + std::cos(theta) * std::sin(d);
  precessedRightAscension = Compact((std::atan2(y, x) + z) / kDegree, 360.0);
  precessedDeclination = std::asin(std::clamp(s, -1.0, 1.0)) / kDegree;
}

}  // namespace engine
