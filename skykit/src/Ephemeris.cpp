#include "skykit/Ephemeris.h"

#include <cmath>
#include <numbers>

#include "skykit/LocalTime.h"
#include "skykit/Location.h"

namespace SilverLining {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kEarthRadiusKm = 6378.14;
constexpr double kSunDistanceKm = 149597870.7;

double Wrap360(double degrees) {
  double r = std::fmod(degrees, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}
double SinD(double d) { return std::sin(d * kDeg); }
double CosD(double d) { return std::cos(d * kDeg); }

double Centuries(double jd) { return (jd - 2451545.0) / 36525.0; }

// Nutation in longitude and obliquity (degrees), the short series of Meeus ch. 22.
struct Nutation {
  double longitude;
  double obliquity;
};
Nutation NutationAt(double T) {
  const double omega = 125.04452 - 1934.136261 * T;
  const double sunMean = 280.4665 + 36000.7698 * T;
  const double moonMean = 218.3165 + 481267.8813 * T;
  return {(-17.20 * SinD(omega) - 1.32 * SinD(2 * sunMean) - 0.23 * SinD(2 * moonMean) +
           0.21 * SinD(2 * omega)) / 3600.0,
          (9.20 * CosD(omega) + 0.57 * CosD(2 * sunMean) + 0.10 * CosD(2 * moonMean) -
           0.09 * CosD(2 * omega)) / 3600.0};
}

// Bending of light near the horizon (Saemundsson, arcminutes from the true altitude). Faded out
// below -1 degree so the body sinks smoothly instead of jumping.
double Refraction(double trueAltitude) {
  const double h = std::max(trueAltitude, -1.0);
  const double arcmin = 1.02 / std::tan((h + 10.3 / (h + 5.11)) * kDeg);
  const double fade = std::clamp(trueAltitude + 2.0, 0.0, 1.0);
  return arcmin / 60.0 * fade;
}

// Rotation from equatorial coordinates to the kit's horizon frame for a local sidereal time.
Eigen::Matrix3d EquatorialToHorizonMatrix(double localSiderealDegrees, double latitude) {
  const double ct = CosD(localSiderealDegrees), st = SinD(localSiderealDegrees);
  const double cp = CosD(latitude), sp = SinD(latitude);
  Eigen::Matrix3d toHourAngle;
  toHourAngle << ct, st, 0, -st, ct, 0, 0, 0, 1;
  // Hour-angle frame (x toward the meridian, y toward the east, z toward the celestial pole)
  // to the kit's east, up, south.
  Eigen::Matrix3d toKit;
  toKit << 0, 1, 0, cp, 0, sp, sp, 0, -cp;
  return toKit * toHourAngle;
}

Eigen::Vector3d EquatorialToVector(const EquatorialCoordinates& eq) {
  return {CosD(eq.declination) * CosD(eq.rightAscension),
          CosD(eq.declination) * SinD(eq.rightAscension), SinD(eq.declination)};
}

}  // namespace

double MeanObliquity(double jd) {
  const double T = Centuries(jd);
  return 23.0 + (26.0 + (21.448 - T * (46.8150 + T * (0.00059 - T * 0.001813))) / 60.0) / 60.0;
}

EquatorialCoordinates EclipticToEquatorial(const EclipticCoordinates& ecliptic, double epsilon) {
  const double lambda = ecliptic.longitude, beta = ecliptic.latitude;
  EquatorialCoordinates eq;
  eq.rightAscension = Wrap360(
      std::atan2(SinD(lambda) * CosD(epsilon) - std::tan(beta * kDeg) * SinD(epsilon), CosD(lambda)) /
      kDeg);
  eq.declination =
      std::asin(SinD(beta) * CosD(epsilon) + CosD(beta) * SinD(epsilon) * SinD(lambda)) / kDeg;
  return eq;
}

EclipticCoordinates EquatorialToEcliptic(const EquatorialCoordinates& eq, double epsilon) {
  const double alpha = eq.rightAscension, delta = eq.declination;
  EclipticCoordinates ecliptic;
  ecliptic.longitude = Wrap360(
      std::atan2(SinD(alpha) * CosD(epsilon) + std::tan(delta * kDeg) * SinD(epsilon), CosD(alpha)) /
      kDeg);
  ecliptic.latitude =
      std::asin(SinD(delta) * CosD(epsilon) - CosD(delta) * SinD(epsilon) * SinD(alpha)) / kDeg;
  return ecliptic;
}

double JulianDay(int calendarYear, int calendarMonth, double day) {
  // In doubles: a date from outside (the host's) may carry any 32-bit year.
  double year = calendarYear;
  double month = calendarMonth;
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  // Gregorian from 15 October 1582 on, Julian before.
  const bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
  const double a = std::floor(year / 100.0);
  const double b = gregorian ? 2 - a + std::floor(a / 4.0) : 0;
  return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5;
}

double GreenwichMeanSiderealTime(double jd) {
  const double T = Centuries(jd);
  return Wrap360(280.46061837 + 360.98564736629 * (jd - 2451545.0) + T * T * (0.000387933 - T / 38710000.0));
}

EquatorialCoordinates SunEquatorial(double jd) {
  const double T = Centuries(jd);
  const double L0 = 280.46646 + T * (36000.76983 + T * 0.0003032);
  const double M = 357.52911 + T * (35999.05029 - T * 0.0001537);
  const double C = (1.914602 - T * (0.004817 + T * 0.000014)) * SinD(M) +
                   (0.019993 - 0.000101 * T) * SinD(2 * M) + 0.000289 * SinD(3 * M);
  const double omega = 125.04 - 1934.136 * T;
  const double lambda = L0 + C - 0.00569 - 0.00478 * SinD(omega);
  const double epsilon = MeanObliquity(jd) + 0.00256 * CosD(omega);
  return EclipticToEquatorial({lambda, 0.0}, epsilon);
}

MoonPosition MoonGeocentric(double jd) {
  const double T = Centuries(jd);
  const double Lp = 218.3164477 + 481267.88123421 * T - 0.0015786 * T * T;
  const double D = 297.8501921 + 445267.1114034 * T - 0.0018819 * T * T;
  const double M = 357.5291092 + 35999.0502909 * T - 0.0001536 * T * T;
  const double Mp = 134.9633964 + 477198.8675055 * T + 0.0087414 * T * T;
  const double F = 93.2720950 + 483202.0175233 * T - 0.0036539 * T * T;
  const double A1 = 119.75 + 131.849 * T;
  const double A2 = 53.09 + 479264.290 * T;
  const double A3 = 313.45 + 481266.484 * T;
  const double E = 1.0 - 0.002516 * T - 0.0000074 * T * T;

  // The larger periodic terms of the lunar theory: multiples of D, M, M', F, amplitude in
  // millionths of a degree (longitude, latitude) or metres (distance). Terms in M carry the
  // eccentricity factor E once per multiple of M.
  struct Term {
    int d, m, mp, f;
    double amplitude;
  };
  static constexpr Term kLongitude[] = {
      {0, 0, 1, 0, 6288774}, {2, 0, -1, 0, 1274027}, {2, 0, 0, 0, 658314}, {0, 0, 2, 0, 213618},
      {0, 1, 0, 0, -185116}, {0, 0, 0, 2, -114332}, {2, 0, -2, 0, 58793},  {2, -1, -1, 0, 57066},
      {2, 0, 1, 0, 53322},   {2, -1, 0, 0, 45758},  {0, 1, -1, 0, -40923}, {1, 0, 0, 0, -34720},
      {0, 1, 1, 0, -30383},  {2, 0, 0, -2, 15327},  {0, 0, 1, 2, -12528},  {0, 0, 1, -2, 10980},
      {4, 0, -1, 0, 10675},  {0, 0, 3, 0, 10034},   {4, 0, -2, 0, 8548},   {2, 1, -1, 0, -7888},
      {2, 1, 0, 0, -6766},   {1, 0, -1, 0, -5163},  {1, 1, 0, 0, 4987},    {2, -1, 1, 0, 4036},
      {2, 0, 2, 0, 3994},    {4, 0, 0, 0, 3861},    {2, 0, -3, 0, 3665},   {0, 1, -2, 0, -2689},
      {2, 0, -1, 2, -2602},  {2, -1, -2, 0, 2390},  {1, 0, 1, 0, -2348},   {2, -2, 0, 0, 2236},
      {0, 1, 2, 0, -2120},   {0, 2, 0, 0, -2069}};
  static constexpr Term kDistance[] = {
      {0, 0, 1, 0, -20905355}, {2, 0, -1, 0, -3699111}, {2, 0, 0, 0, -2955968}, {0, 0, 2, 0, -569925},
      {0, 1, 0, 0, 48888},     {0, 0, 0, 2, -3149},     {2, 0, -2, 0, 246158},  {2, -1, -1, 0, -152138},
      {2, 0, 1, 0, -170733},   {2, -1, 0, 0, -204586},  {0, 1, -1, 0, -129620}, {1, 0, 0, 0, 108743},
      {0, 1, 1, 0, 104755},    {2, 0, 0, -2, 10321},    {0, 0, 1, -2, 79661},   {4, 0, -1, 0, -34782},
      {0, 0, 3, 0, -23210},    {4, 0, -2, 0, -21636},   {2, 1, -1, 0, 24208},   {2, 1, 0, 0, 30824},
      {1, 0, -1, 0, -8379},    {1, 1, 0, 0, -16675},    {2, -1, 1, 0, -12831}};
  static constexpr Term kLatitude[] = {
      {0, 0, 0, 1, 5128122}, {0, 0, 1, 1, 280602},  {0, 0, 1, -1, 277693}, {2, 0, 0, -1, 173237},
      {2, 0, -1, 1, 55413},  {2, 0, -1, -1, 46271}, {2, 0, 0, 1, 32573},   {0, 0, 2, 1, 17198},
      {2, 0, 1, -1, 9266},   {0, 0, 2, -1, 8822},   {2, -1, 0, -1, 8216},  {2, 0, -2, -1, 4324},
      {2, 0, 1, 1, 4200},    {2, 1, 0, -1, -3359},  {2, -1, -1, 1, 2463},  {2, -1, 0, 1, 2211},
      {2, -1, -1, -1, 2065}};

  auto argument = [&](const Term& t) { return t.d * D + t.m * M + t.mp * Mp + t.f * F; };
  auto eccentricity = [&](const Term& t) { return std::pow(E, std::abs(t.m)); };

  double sumL = 3958 * SinD(A1) + 1962 * SinD(Lp - F) + 318 * SinD(A2);
  for (const Term& t : kLongitude) sumL += t.amplitude * eccentricity(t) * SinD(argument(t));
  double sumR = 0.0;
  for (const Term& t : kDistance) sumR += t.amplitude * eccentricity(t) * CosD(argument(t));
  double sumB = -2235 * SinD(Lp) + 382 * SinD(A3) + 175 * SinD(A1 - F) + 175 * SinD(A1 + F) +
                127 * SinD(Lp - Mp) - 115 * SinD(Lp + Mp);
  for (const Term& t : kLatitude) sumB += t.amplitude * eccentricity(t) * SinD(argument(t));

  const Nutation nutation = NutationAt(T);
  MoonPosition moon;
  moon.eclipticLongitude = Wrap360(Lp + sumL / 1e6 + nutation.longitude);
  moon.eclipticLatitude = sumB / 1e6;
  moon.distanceKm = 385000.56 + sumR / 1000.0;
  moon.equatorial = EclipticToEquatorial({moon.eclipticLongitude, moon.eclipticLatitude},
                                         MeanObliquity(jd) + nutation.obliquity);
  return moon;
}

HorizonCoordinates GeometricHorizon(const EquatorialCoordinates& eq, double jdUT, double latitude,
                                    double longitude) {
  const Eigen::Matrix3d toHorizon =
      EquatorialToHorizonMatrix(GreenwichMeanSiderealTime(jdUT) + longitude, latitude);
  const Eigen::Vector3d v = toHorizon * EquatorialToVector(eq);
  HorizonCoordinates h;
  h.altitude = std::asin(std::clamp(v.y(), -1.0, 1.0)) / kDeg;
  h.azimuth = Wrap360(std::atan2(v.x(), -v.z()) / kDeg);
  return h;
}

HorizonCoordinates ToHorizon(const EquatorialCoordinates& eq, double jdUT, double latitude,
                             double longitude, double distanceKm) {
  HorizonCoordinates h = GeometricHorizon(eq, jdUT, latitude, longitude);
  if (distanceKm > 0.0) {
    // Seen from the surface rather than the centre of the Earth the moon stands lower by up
    // to a degree.
    h.altitude -= std::asin(kEarthRadiusKm / distanceKm * CosD(h.altitude)) / kDeg;
  }
  h.altitude += Refraction(h.altitude);
  return h;
}

Eigen::Vector3d HorizonToDirection(const HorizonCoordinates& h) {
  return {SinD(h.azimuth) * CosD(h.altitude), SinD(h.altitude), -CosD(h.azimuth) * CosD(h.altitude)};
}

void Ephemeris::Update(const LocalTime& time, const Location& location) {
  const double jd = time.GetJulianDate();
  const double lat = location.GetLatitude();
  const double lon = location.GetLongitude();

  const EquatorialCoordinates sunEq = SunEquatorial(jd);
  const MoonPosition moon = MoonGeocentric(jd);
  sun_ = ToHorizon(sunEq, jd, lat, lon);
  moon_ = ToHorizon(moon.equatorial, jd, lat, lon, moon.distanceKm);

  // Phase angle from the geocentric elongation (Meeus 48.2, 48.3).
  const Eigen::Vector3d s = EquatorialToVector(sunEq), m = EquatorialToVector(moon.equatorial);
  const double elongation = std::acos(std::clamp(s.dot(m), -1.0, 1.0));
  const double phaseAngle = std::atan2(kSunDistanceKm * std::sin(elongation),
                                       moon.distanceKm - kSunDistanceKm * std::cos(elongation));
  moonIlluminated_ = 0.5 * (1.0 + std::cos(phaseAngle));

  equatorialToHorizon_ = EquatorialToHorizonMatrix(GreenwichMeanSiderealTime(jd) + lon, lat);
}

double LocalTime::GetJulianDate() const {
  const double zone = timeZone_ + (daylightSaving_ ? 1.0 : 0.0);
  const double hours = hour_ + minutes_ / 60.0 + seconds_ / 3600.0 - zone;
  return JulianDay(year_, month_, day_ + hours / 24.0);
}

}  // namespace SilverLining
