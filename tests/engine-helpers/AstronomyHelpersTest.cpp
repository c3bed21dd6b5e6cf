#include <gtest/gtest.h>

#include "engine/DateHelpers.h"

namespace engine {

namespace {

TEST(Compact, ReducesIntoRange) {
  EXPECT_DOUBLE_EQ(Compact(370.0, 360.0), 10.0);
  EXPECT_DOUBLE_EQ(Compact(-10.0, 360.0), 350.0);
  EXPECT_DOUBLE_EQ(Compact(360.0, 360.0), 0.0);
}

TEST(Table_Value, BilinearInTenths) {
  EXPECT_DOUBLE_EQ(Table_Value(1, 2, 3, 4, 0, 0), 1);
  EXPECT_DOUBLE_EQ(Table_Value(1, 2, 3, 4, 10, 0), 2);
  EXPECT_DOUBLE_EQ(Table_Value(1, 2, 3, 4, 0, 10), 3);
  EXPECT_DOUBLE_EQ(Table_Value(1, 2, 3, 4, 5, 5), 2.5);
}

TEST(Centuries, EpochsAndObliquity) {
  EXPECT_DOUBLE_EQ(C_1900(2415021.0), 0.0);
  EXPECT_DOUBLE_EQ(J_1800(2378496.0 + 36525.0), 1.0);
  EXPECT_NEAR(Obl(2415021.0), 23.452294, 1e-6);  // 23 27' 08.26" at 1900.0
  EXPECT_NEAR(Obl(2451545.0), 23.439, 1e-3);  // the known obliquity at J2000
}

TEST(LST, GreenwichAtJ2000) {
  // Greenwich mean sidereal time at 2000-01-01 12:00 UT is 18.697 h.
  EXPECT_NEAR(LST(2451545.0, 0.0), 18.697, 2e-3);
  EXPECT_NEAR(LST(2451545.0, 15.0), 19.697, 2e-3);
  const double wrapped = LST(2451545.0, 180.0);
  EXPECT_GE(wrapped, 0.0);
  EXPECT_LT(wrapped, 24.0);
}

TEST(Ecliptic, EquinoxAndSolsticePointsAndRoundTrip) {
  const double jd = 2451545.0;
  double ra = 0, dec = 0;
  LamToRa(90.0, 0.0, jd, ra, dec);  // summer solstice point
  EXPECT_NEAR(ra, 90.0, 1e-9);
  EXPECT_NEAR(dec, Obl(jd), 1e-9);
  LamToRa(0.0, 0.0, jd, ra, dec);
  EXPECT_NEAR(ra, 0.0, 1e-9);
  EXPECT_NEAR(dec, 0.0, 1e-9);

  for (const double lambda : {12.0, 135.0, 260.0, 359.0}) {
    for (const double beta : {-40.0, 0.0, 5.0}) {
      double lambdaBack = 0, betaBack = 0;
      LamToRa(lambda, beta, jd, ra, dec);
      RaToLam(ra, dec, jd, lambdaBack, betaBack);
      EXPECT_NEAR(lambdaBack, lambda, 1e-9);
      EXPECT_NEAR(betaBack, beta, 1e-9);
    }
  }
}

TEST(Az_El, BodyOnTheMeridianAndAtThePole) {
  const double jd = 2451545.0, latitude = 35.0, longitude = 0.0;
  const double ra = LST(jd, longitude) * 15.0;  // hour angle zero: due south, culminating
  double azimuth = 0, elevation = 0;
  Az_El(ra, 10.0, jd, latitude, longitude, azimuth, elevation);
  EXPECT_NEAR(azimuth, 180.0, 1e-6);
  EXPECT_NEAR(elevation, 90.0 - latitude + 10.0, 1e-6);
  Az_El(123.0, 90.0, jd, latitude, longitude, azimuth, elevation);
  EXPECT_NEAR(elevation, latitude, 1e-6);
}

TEST(Precession, KnownStarAndReturnTrip) {
  // Theta Persei, J2000.0 to 2028 Nov 13.19 (Meeus' worked example, proper motion left out).
  const double ra = 41.054063, dec = 49.227750;
  double raOut = 0, decOut = 0;
  Precession(ra, dec, 2451545.0, 2462088.69, raOut, decOut);
  EXPECT_NEAR(raOut, 41.547214, 2e-3);
  EXPECT_NEAR(decOut, 49.348483, 2e-3);
  double raBack = 0, decBack = 0;
  Precession(raOut, decOut, 2462088.69, 2451545.0, raBack, decBack);
  EXPECT_NEAR(raBack, ra, 1e-6);
  EXPECT_NEAR(decBack, dec, 1e-6);
}

TEST(Sexagesimal, PackedValuesBothWays) {
  EXPECT_NEAR(HMSToHour(12.3045), 12.5125, 1e-9);
  EXPECT_NEAR(HMSToHour(-1.3), -1.5, 1e-9);
  EXPECT_NEAR(HMSToDeg(1.0), 15.0, 1e-9);
  EXPECT_NEAR(DMSToDeg(35.4130), 35.0 + 41.0 / 60 + 30.0 / 3600, 1e-9);
  EXPECT_NEAR(DegToDMS(35.0 + 41.0 / 60 + 30.0 / 3600), 35.4130, 1e-9);
  EXPECT_NEAR(DegToHMS(187.6875), 12.3045, 1e-9);
  EXPECT_NEAR(DegToDMS(-10.5), -10.30, 1e-9);
  // 59.99999... seconds carries into the minute rather than printing 60.
  EXPECT_NEAR(DegToDMS(1.0 - 1e-12), 1.0, 1e-9);
}

TEST(DateToYMD, SplitsPackedDatesKeepingTheSign) {
  double y = 0, m = 0, d = 0;
  DateToYMD(2024.0229, y, m, d);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  DateToYMD(-44.0315, y, m, d);
  EXPECT_EQ(y, -44);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 15);
}

TEST(Digits, RoundHalfUpByMagnitude) {
  EXPECT_DOUBLE_EQ(Digit2(1.234), 1.23);
  EXPECT_DOUBLE_EQ(Digit2(-1.236), -1.24);
  EXPECT_DOUBLE_EQ(Digit3(2.0004), 2.0);
  EXPECT_DOUBLE_EQ(Digit3(-2.0006), -2.001);
}

}  // namespace

}  // namespace engine
