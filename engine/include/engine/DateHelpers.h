// Dates as Julian days, and the small astronomical toolbox around them. Free functions without
// state or locks. The Julian day, sidereal time, obliquity and coordinate conversions come from
// the sky kit's ephemeris, so the sky that is drawn and these helpers never disagree.
//
// A date and time is one Julian day (double, days since noon of 1 January 4713 BC). Every
// conversion takes the site's longitude, never a stored time zone: the zone is derived from the
// longitude, so converting to a Julian day and back with the same longitude returns the same
// local clock time. Calendar dates are Gregorian from 15 October 1582 on, Julian before.
#pragma once

#include <cstdint>

namespace engine {

// ZoneMode_WholeHours rounds the longitude's zone to whole hours (what every caller wants);
// any other mode uses longitude / 15 as it is.
inline constexpr int ZoneMode_WholeHours = 1;

// Zone of a longitude (degrees, east positive) in hours: sign x floor(|lon| / 15 + 0.5) in the
// whole-hour mode, lon / 15 otherwise. -0 counts as east.
double ZoneOfLongitude(double longitude, int zoneMode);

// Local calendar time at `longitude` -> Julian day. `hour` is fractional hours of the day.
double JD(double year, double month, double day, double hour, int zoneMode, double longitude);

// Julian day -> local calendar time at `longitude`; `hour` receives fractional hours.
void Calendar(double julianDay, double* year, double* month, double* day, double* hour,
              int zoneMode, double longitude);

double ToJulianDay(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second, float longitude);

// Rounds to the nearest second (carrying into minute, hour and date), so that a date made by
// ToJulianDay comes back with the same fields instead of drifting one second early.
void FromJulianDay(double julianDay, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                   int32_t& minute, int32_t& second, float longitude);

// t = 0 gives a, 1 gives b. The whole-day part is interpolated and rounded, the time of day
// separately, so an animation between two dates sweeps the clock between the two times of day
// while the day steps.
double InterpolateJulianDay(double a, double b, double t);

// --- Astronomical toolbox. Angles in degrees, right ascension in degrees (0 to 360). ---

// x reduced to [0, m).
double Compact(double x, double m);

// Bilinear interpolation in a table: a, b along the first direction at the first row, c, d at
// the second; f1 and f2 are the fractions along each direction, in tenths (0 to 10).
double Table_Value(double a, double b, double c, double d, double f1, double f2);

// Local mean sidereal time in hours [0, 24).
double LST(double julianDay, double longitude);

// Julian centuries since 1900 and since 1800.
double C_1900(double julianDay);
double J_1800(double julianDay);

// Mean obliquity of the ecliptic (no nutation).
double Obl(double julianDay);

// Ecliptic <-> equatorial coordinates with the obliquity of the date.
void LamToRa(double lambda, double beta, double julianDay, double& rightAscension,
             double& declination);
void RaToLam(double rightAscension, double declination, double julianDay, double& lambda,
             double& beta);

// Azimuth (from north through east, 0 to 360) and elevation of a body seen from a site.
void Az_El(double rightAscension, double declination, double julianDay, double latitude,
           double longitude, double& azimuth, double& elevation);

// Precession of equatorial coordinates from one epoch to another (IAU 1976 angles).
void Precession(double rightAscension, double declination, double fromJulianDay, double toJulianDay,
                double& precessedRightAscension, double& precessedDeclination);

// Packed date YYYY.MMDD -> year (sign kept), month, day.
void DateToYMD(double packed, double& year, double& month, double& day);

// Packed sexagesimal values: whole units, then two digits of minutes and two of seconds after
// the point (12.3045 = 12h 30m 45s). The sign applies to the whole value.
double HMSToHour(double packed);
double HMSToDeg(double packed);
double DMSToDeg(double packed);
double DegToHMS(double degrees);
double DegToDMS(double degrees);

// Rounded half up by magnitude to 2 or 3 decimals, sign kept.
double Digit2(double x);
double Digit3(double x);

}  // namespace engine
