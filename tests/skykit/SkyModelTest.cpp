#include <gtest/gtest.h>

#include <cmath>

#include "skykit/SkyModel.h"

using namespace SilverLining;

namespace {

// Kit frame: +Y up, -Z north, +X east.
Eigen::Vector3d FromAltitudeAzimuth(double altitudeDeg, double azimuthDeg) {
  const double a = altitudeDeg * M_PI / 180.0, z = azimuthDeg * M_PI / 180.0;
  return {std::sin(z) * std::cos(a), std::sin(a), -std::cos(z) * std::cos(a)};
}

double Luminance(const Eigen::Vector3d& rgb) { return rgb.dot(Eigen::Vector3d(0.2126, 0.7152, 0.0722)); }

}  // namespace

TEST(SkyModelTest, ZenithOutshinesHorizonOnlyWhenTheSunIsHigh) {
  struct Case {
    double sunAltitude;
    bool zenithBrighter;
  };
  for (const Case c : {Case{80.0, true}, Case{60.0, true}, Case{5.0, false}}) {
    const PerezSky sky = MakePerezSky(FromAltitudeAzimuth(c.sunAltitude, 180.0), 3.0, 1.0);
    const double zenith = Luminance(SkyRadiance(sky, Eigen::Vector3d::UnitY()));
    // The horizon under the sun: brightest horizon point.
    const double horizon = Luminance(SkyRadiance(sky, FromAltitudeAzimuth(1.0, 180.0)));
    const double antiHorizon = Luminance(SkyRadiance(sky, FromAltitudeAzimuth(1.0, 0.0)));
    EXPECT_EQ(zenith > antiHorizon, c.zenithBrighter) << "sun at " << c.sunAltitude;
    if (!c.zenithBrighter) {
      EXPECT_GT(horizon, zenith) << "sun at " << c.sunAltitude;
    }
  }
}

TEST(SkyModelTest, ClearSkyIsBlueAndHazeWhitensIt) {
  const Eigen::Vector3d sun = FromAltitudeAzimuth(45.0, 180.0);
  const Eigen::Vector3d clear = SkyRadiance(MakePerezSky(sun, 2.0, 1.0), Eigen::Vector3d::UnitY());
  const Eigen::Vector3d hazy = SkyRadiance(MakePerezSky(sun, 8.0, 1.0), Eigen::Vector3d::UnitY());
  EXPECT_GT(clear.z(), clear.x());
  EXPECT_LT(hazy.z() / hazy.x(), clear.z() / clear.x());
  // A clear noon zenith is a few kcd/m^2.
  EXPECT_GT(Luminance(clear), 1.0);
  EXPECT_LT(Luminance(clear), 20.0);
}

TEST(SkyModelTest, ScaleDimsAndBelowHorizonRepeatsTheHorizon) {
  const Eigen::Vector3d sun = FromAltitudeAzimuth(30.0, 90.0);
  const PerezSky full = MakePerezSky(sun, 3.0, 1.0);
  const PerezSky dim = MakePerezSky(sun, 3.0, 0.01);
  const Eigen::Vector3d d = FromAltitudeAzimuth(20.0, 200.0);
  EXPECT_NEAR(Luminance(SkyRadiance(dim, d)), 0.01 * Luminance(SkyRadiance(full, d)), 1e-9);
  EXPECT_TRUE(SkyRadiance(full, FromAltitudeAzimuth(-30.0, 200.0)).isApprox(SkyRadiance(full, FromAltitudeAzimuth(0.0, 200.0))));
  // Straight down has no azimuth; it must still give a finite colour.
  EXPECT_TRUE(SkyRadiance(full, -Eigen::Vector3d::UnitY()).allFinite());
}

TEST(SkyModelTest, SunlightReddensWithAirMassAndHaze) {
  EXPECT_NEAR(RelativeAirMass(90.0), 1.0, 1e-3);
  EXPECT_NEAR(RelativeAirMass(0.0), 38.0, 1.0);
  double previousBlueOverRed = 2.0;
  for (double altitude : {90.0, 45.0, 20.0, 10.0, 3.0, 0.0}) {
    const Eigen::Vector3d t = AtmosphericTransmittance(altitude, 3.0);
    EXPECT_GT(t.x(), t.y());
    EXPECT_GT(t.y(), t.z());
    const double blueOverRed = t.z() / t.x();
    EXPECT_LT(blueOverRed, previousBlueOverRed) << altitude;
    previousBlueOverRed = blueOverRed;
  }
  const Eigen::Vector3d clear = AtmosphericTransmittance(30.0, 2.0);
  const Eigen::Vector3d hazy = AtmosphericTransmittance(30.0, 6.0);
  EXPECT_LT(hazy.x(), clear.x());
  EXPECT_LT(hazy.z() / hazy.x(), clear.z() / clear.x());
}

TEST(SkyModelTest, TwilightFadesAndHazeSetsTurbidity) {
  EXPECT_EQ(TwilightScale(10.0), 1.0);
  EXPECT_LT(TwilightScale(-6.0), 1e-2);
  EXPECT_GT(TwilightScale(-6.0), TwilightScale(-12.0));
  EXPECT_DOUBLE_EQ(TurbidityFromHazeDensity(0.0), 2.0);
  EXPECT_GT(TurbidityFromHazeDensity(0.001), 2.0);
  EXPECT_DOUBLE_EQ(TurbidityFromHazeDensity(1.0), 10.0);
}
