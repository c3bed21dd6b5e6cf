// Positions of the sun, the moon and the star sphere for a place and an instant, after the
// low-precision series of Meeus' "Astronomical Algorithms" (a few hundredths of a degree for
// the sun, a few tenths for the moon): plenty for lighting a scene.
//
// Directions are unit vectors in the kit's right-handed, Y-up frame: +X east, +Y up, -Z north.
#pragma once

#include <Eigen/Core>

namespace SilverLining {

class LocalTime;
class Location;

struct EquatorialCoordinates {
  double rightAscension = 0.0;  // degrees, 0 to 360
  double declination = 0.0;     // degrees
};

struct HorizonCoordinates {
  double altitude = 0.0;  // degrees above the horizon, refraction included
  double azimuth = 0.0;   // degrees from north through east, 0 to 360
};

struct EclipticCoordinates {
  double longitude = 0.0;  // degrees, 0 to 360
  double latitude = 0.0;   // degrees
};

// The Julian day and the frame conversions the series run on. These are the renderer's one
// ephemeris: the engine's date and astronomy helpers call them rather than keep formulas of
// their own.
double JulianDay(int year, int month, double day);  // day may carry the fraction of the day
double GreenwichMeanSiderealTime(double julianDayUT);  // degrees, 0 to 360 (IAU 1982)
double MeanObliquity(double julianDay);  // degrees, without nutation (IAU 1980)

// Between the ecliptic and the equator for an obliquity in degrees.
EquatorialCoordinates EclipticToEquatorial(const EclipticCoordinates& ecliptic, double obliquity);
EclipticCoordinates EquatorialToEcliptic(const EquatorialCoordinates& eq, double obliquity);

// Apparent geocentric position of the sun (nutation in longitude and aberration included).
EquatorialCoordinates SunEquatorial(double julianDay);

struct MoonPosition {
  double eclipticLongitude = 0.0;  // degrees, apparent
  double eclipticLatitude = 0.0;   // degrees
  double distanceKm = 0.0;         // centre of the Earth to centre of the moon
  EquatorialCoordinates equatorial;
};
MoonPosition MoonGeocentric(double julianDay);

// The geometric position seen from the centre of the Earth: no parallax, no refraction.
HorizonCoordinates GeometricHorizon(const EquatorialCoordinates& eq, double julianDayUT,
                                    double latitude, double longitude);

// Converts equatorial coordinates to the sky of an observer; the moon's parallax is applied
// when its distance is given (0 for the sun and the stars).
HorizonCoordinates ToHorizon(const EquatorialCoordinates& eq, double julianDayUT, double latitude,
                             double longitude, double distanceKm = 0.0);

Eigen::Vector3d HorizonToDirection(const HorizonCoordinates& h);

class Ephemeris {
 public:
  void Update(const LocalTime& time, const Location& location);

  HorizonCoordinates GetSunHorizonCoordinates() const { return sun_; }
  HorizonCoordinates GetMoonHorizonCoordinates() const { return moon_; }
  Eigen::Vector3d GetSunPositionHorizon() const { return HorizonToDirection(sun_); }
  Eigen::Vector3d GetMoonPositionHorizon() const { return HorizonToDirection(moon_); }
  // Fraction of the moon's disc in sunlight: 0 at new moon, 1 at full moon.
  double GetMoonIlluminatedFraction() const { return moonIlluminated_; }
  // Rotates an equatorial unit vector (x toward the vernal equinox, z toward the celestial
  // north pole) into the observer's sky; stars are fixed in the first frame.
  const Eigen::Matrix3d& GetEquatorialToHorizon() const { return equatorialToHorizon_; }

 private:
  HorizonCoordinates sun_;
  HorizonCoordinates moon_;
  double moonIlluminated_ = 0.0;
  Eigen::Matrix3d equatorialToHorizon_ = Eigen::Matrix3d::Identity();
};

}  // namespace SilverLining
