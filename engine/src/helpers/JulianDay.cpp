#include <cmath>
#include <limits>

#include "engine/DateHelpers.h"
#include "skykit/Ephemeris.h"

namespace engine {

namespace {

// Day number of the first Gregorian date (15 October 1582) as the calendar algorithm tests it.
constexpr double kGregorianStartDayNumber = 2299161.0;
constexpr double kSecondsPerDay = 86400.0;

// Calendar fields are 32-bit; a Julian day from outside (a damaged preset, a host value) must
// not make the narrowing undefined.
int32_t TruncateToInt32(double value) {
  constexpr double lowest = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double highest = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (!(value >= lowest && value <= highest)) return 0;
  return static_cast<int32_t>(std::trunc(value));
}

}  // namespace

double ZoneOfLongitude(double longitude, int zoneMode) {
  const double sign = longitude < 0.0 ? -1.0 : 1.0;
  const double hours = std::fabs(longitude) / 15.0;
  return sign * (zoneMode == ZoneMode_WholeHours ? std::floor(hours + 0.5) : hours);
}

double JD(double year, double month, double day, double hour, int zoneMode, double longitude) {
  const double universalHours = hour - ZoneOfLongitude(longitude, zoneMode);
  return SilverLining::JulianDay(TruncateToInt32(year), TruncateToInt32(month),
                                 day + universalHours / 24.0);
}

void Calendar(double julianDay, double* year, double* month, double* day, double* hour,
              int zoneMode, double longitude) {
  const double t = ZoneOfLongitude(longitude, zoneMode) / 24.0 + julianDay + 0.5;
  const double z = std::floor(t);
  const double f = t - z;
  double a = z;
  if (z >= kGregorianStartDayNumber) {
    const double alpha = std::floor((z - 1867216.25) / 36524.25);
    a = 1.0 + z + alpha - std::floor(alpha * 0.25);
  }
  double b = a + 1524.0;
  const double c = std::floor((b - 122.1) / 365.25);
  b = b - std::floor(365.25 * c);
  const double e = std::floor(b / 30.6001);
  *day = std::floor(b - std::floor(30.60001 * e) + f);
  *hour = f * 24.0;
  *month = e < 14.0 ? e - 1.0 : e - 13.0;
  *year = *month > 2.0 ? c - 4716.0 : c - 4715.0;
}

double ToJulianDay(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second, float longitude) {
  const double hours = static_cast<double>(second) / 3600.0 +
                       (static_cast<double>(hour) + static_cast<double>(minute) / 60.0);
  return JD(year, month, day, hours, ZoneMode_WholeHours, static_cast<double>(longitude));
}

void FromJulianDay(double julianDay, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                   int32_t& minute, int32_t& second, float longitude) {
  // Half a second ahead, then truncate: the nearest second. A Julian day near 2.46e6 carries
  // about 50 microseconds of resolution, far below that margin.
  const double rounded = julianDay + 0.5 / kSecondsPerDay;
  double y = 0, mo = 0, d = 0, h = 0;
  Calendar(rounded, &y, &mo, &d, &h, ZoneMode_WholeHours, static_cast<double>(longitude));
  year = TruncateToInt32(y);
  month = TruncateToInt32(mo);
  day = TruncateToInt32(d);
  hour = TruncateToInt32(h);
  minute = TruncateToInt32((h - std::trunc(h)) * 60.0);
  second = TruncateToInt32((h * 60.0 - std::trunc(h * 60.0)) * 60.0);
}

double InterpolateJulianDay(double a, double b, double t) {
  const double wholeA = std::trunc(a);
  const double wholeB = std::trunc(b);
  return (a - wholeA) * (1.0 - t) + (b - wholeB) * t +
         std::trunc(wholeA * (1.0 - t) + wholeB * t + 0.5);
}

}  // namespace engine
