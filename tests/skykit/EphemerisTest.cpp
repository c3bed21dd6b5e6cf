#include <gtest/gtest.h>

#include <cmath>

#include "skykit/Ephemeris.h"
#include "skykit/LocalTime.h"
#include "skykit/Location.h"
#include "SkyMoments.h"

using namespace SilverLining;

namespace {

double AngleDifference(double a, double b) { return std::remainder(a - b, 360.0); }

}  // namespace

TEST(JulianDayTest, CalendarDatesAcrossTheGregorianReform) {
  EXPECT_DOUBLE_EQ(JulianDay(2000, 1, 1.5), 2451545.0);
  EXPECT_DOUBLE_EQ(JulianDay(1582, 10, 15.0), 2299160.5);
  // The day before the reform is 4 October in the Julian calendar.
  EXPECT_DOUBLE_EQ(JulianDay(1582, 10, 4.0), 2299159.5);
  EXPECT_DOUBLE_EQ(JulianDay(2024, 3, 1.0) - JulianDay(2024, 2, 29.0), 1.0);
}

TEST(JulianDayTest, LocalTimeTakesOffZoneAndDaylightSaving) {
  const double utc = MakeTime(2024, 1, 25, 17, 54).GetJulianDate();
  EXPECT_NEAR(MakeTime(2024, 1, 26, 2, 54, 9.0).GetJulianDate(), utc, 1e-9);
  LocalTime summer = MakeTime(2024, 1, 25, 19, 54, 1.0);
  summer.SetObservingDaylightSavingsTime(true);
  EXPECT_NEAR(summer.GetJulianDate(), utc, 1e-9);
}

// Published worked examples (Meeus, "Astronomical Algorithms", 2nd ed.).
TEST(EphemerisTest, SiderealTimeMatchesPublishedExample) {
  // 1987 April 10, 0h UT: 13h10m46.3668s.
  EXPECT_NEAR(GreenwichMeanSiderealTime(2446895.5), 197.693195, 1e-4);
}

TEST(EphemerisTest, SunMatchesPublishedExample) {
  // 1992 October 13.0: right ascension 13h13m31.4s, declination -7 47' 06".
  const EquatorialCoordinates sun = SunEquatorial(2448908.5);
  EXPECT_NEAR(sun.rightAscension, 198.38083, 0.01);
  EXPECT_NEAR(sun.declination, -7.78507, 0.01);
}

TEST(EphemerisTest, MoonMatchesPublishedExample) {
  // 1992 April 12.0.
  const MoonPosition moon = MoonGeocentric(2448724.5);
  EXPECT_NEAR(moon.eclipticLongitude, 133.167265, 0.05);
  EXPECT_NEAR(moon.eclipticLatitude, -3.229126, 0.02);
  EXPECT_NEAR(moon.distanceKm, 368409.7, 200.0);
  EXPECT_NEAR(moon.equatorial.rightAscension, 134.688470, 0.05);
  EXPECT_NEAR(moon.equatorial.declination, 13.768368, 0.05);
}

// The sun seen from places whose answer follows from the geometry of the day: at local solar
// noon it stands on the meridian at 90 - |latitude - declination|; on an equinox at the equator
// three hours before noon it is due east at 45 degrees.
struct SunSighting {
  const char* what;
  LocalTime time;
  double latitude, longitude;
  double altitude, azimuth;
  // Near the zenith a minute of time moves the azimuth by degrees.
  double azimuthTolerance = 0.5;
  double altitudeTolerance = 0.5;
};

class SunSightingTest : public ::testing::TestWithParam<SunSighting> {};

TEST_P(SunSightingTest, AltitudeAndAzimuthWithinTheirTolerance) {
  const SunSighting& s = GetParam();
  Ephemeris ephemeris;
  ephemeris.Update(s.time, MakePlace(s.latitude, s.longitude));
  const HorizonCoordinates sun = ephemeris.GetSunHorizonCoordinates();
  EXPECT_NEAR(sun.altitude, s.altitude, s.altitudeTolerance) << s.what;
  EXPECT_NEAR(AngleDifference(sun.azimuth, s.azimuth), 0.0, s.azimuthTolerance) << s.what;
}

INSTANTIATE_TEST_SUITE_P(
    PublishedDays, SunSightingTest,
    ::testing::Values(
        // June solstice 2024 (declination +23.44), solar noon at Greenwich is 12:01:40 UT.
        SunSighting{"Greenwich, June solstice noon", MakeTime(2024, 6, 20, 12, 2), 51.4769, 0.0, 61.96, 180.0},
        // December solstice 2023 (declination -23.44); Sydney's solar noon is 11:53 local (UT+11),
        // with the sun to the north.
        SunSighting{"Sydney, December solstice noon", MakeTime(2023, 12, 22, 12, 53, 11.0), -33.87, 151.21,
                    79.57, 0.0, 2.0},
        // March equinox 2024 at 03:06 UT; the equation of time is -7.6 min, so 9:00 solar time
        // falls there at longitude 90.4 E.
        SunSighting{"Equator, equinox morning", MakeTime(2024, 3, 20, 3, 6), 0.0, 90.38, 45.0, 90.0},
        // The same moment on the same meridian at 30 S: hour angle -45 degrees, declination 0.
        SunSighting{"30 S, equinox morning", MakeTime(2024, 3, 20, 3, 6), -30.0, 90.38, 37.76, 63.43}));

// The sun against an independent, more precise ephemeris: the VSOP87 positions of PyEphem 4.1
// seen from sea level in standard air (1010 hPa, 10 C, what the refraction here assumes), and
// the worked example of NREL's Solar Position Algorithm (Reda & Andreas, 2008), whose air is
// thinner (820 hPa at 1830 m), a few thousandths of a degree less refraction at that height.
// The series here keeps within a hundredth of a degree of them. Times are universal.
SunSighting Reference(const char* what, LocalTime time, double latitude, double longitude, double altitude,
                      double azimuth) {
  return {what, time, latitude, longitude, altitude, azimuth, 0.01, 0.01};
}

LocalTime AtSecond(LocalTime time, double seconds) {
  time.SetSeconds(seconds);
  return time;
}

INSTANTIATE_TEST_SUITE_P(
    IndependentEphemerides, SunSightingTest,
    ::testing::Values(
        Reference("NREL SPA example, Golden", AtSecond(MakeTime(2003, 10, 17, 19, 30), 30.0), 39.742476, -105.1786,
                  90.0 - 50.11162, 194.34024),
        Reference("Greenwich, June solstice noon", MakeTime(2024, 6, 20, 12, 0), 51.4769, -0.0005, 61.9664, 179.1670),
        Reference("Tokyo, winter morning", MakeTime(2023, 1, 15, 0, 30), 35.68, 139.69, 24.1546, 144.0434),
        Reference("Sydney, March afternoon", MakeTime(2021, 3, 10, 4, 15), -33.8688, 151.2093, 47.6281, 307.5680),
        Reference("New York, autumn evening", MakeTime(2019, 10, 5, 21, 40), 40.7128, -74.0060, 8.9484, 255.6621),
        Reference("Quito, equinox morning", MakeTime(2025, 3, 20, 13, 0), -0.1807, -78.4678, 24.7276, 89.8450),
        Reference("Tromso, midnight sun", MakeTime(2022, 6, 21, 22, 30), 69.6492, 18.9553, 3.3496, 356.3037)));

TEST(EphemerisTest, MoonPhaseAtPublishedFullAndNewMoons) {
  Ephemeris ephemeris;
  const Location anywhere = MakePlace(35.68, 139.69);
  ephemeris.Update(MakeTime(2024, 1, 25, 17, 54), anywhere);  // full moon
  EXPECT_GT(ephemeris.GetMoonIlluminatedFraction(), 0.99);
  ephemeris.Update(MakeTime(2024, 1, 11, 11, 57), anywhere);  // new moon
  EXPECT_LT(ephemeris.GetMoonIlluminatedFraction(), 0.01);
  ephemeris.Update(MakeTime(2024, 1, 18, 3, 53), anywhere);  // first quarter
  EXPECT_NEAR(ephemeris.GetMoonIlluminatedFraction(), 0.5, 0.03);
}

TEST(EphemerisTest, DirectionsAreUnitVectorsInTheKitFrame) {
  Ephemeris ephemeris;
  ephemeris.Update(MakeTime(2024, 12, 21, 12, 0), MakePlace(51.4769, 0.0));
  // Winter noon at Greenwich: low in the south, which is +Z in the kit's frame.
  const Eigen::Vector3d sun = ephemeris.GetSunPositionHorizon();
  EXPECT_NEAR(sun.norm(), 1.0, 1e-12);
  EXPECT_GT(sun.z(), 0.9);
  EXPECT_NEAR(sun.x(), 0.0, 0.02);
  EXPECT_NEAR(std::asin(sun.y()) * 180.0 / M_PI, 90.0 - 51.4769 - 23.44, 0.5);
  // The celestial north pole stands due north at the latitude's altitude.
  const Eigen::Vector3d pole = ephemeris.GetEquatorialToHorizon() * Eigen::Vector3d::UnitZ();
  EXPECT_NEAR(pole.x(), 0.0, 1e-9);
  EXPECT_NEAR(std::asin(pole.y()) * 180.0 / M_PI, 51.4769, 1e-6);
  EXPECT_LT(pole.z(), 0.0);
}
