#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "skykit/Atmosphere.h"
#include "SkyMoments.h"

using namespace SilverLining;

namespace {

Eigen::Vector3f Position(const Atmosphere& a) {
  Eigen::Vector3f p;
  a.GetSunOrMoonPosition(&p.x(), &p.y(), &p.z());
  return p;
}
Eigen::Vector3f Color(const Atmosphere& a) {
  Eigen::Vector3f c;
  a.GetSunOrMoonColor(&c.x(), &c.y(), &c.z());
  return c;
}

}  // namespace

TEST(AtmosphereTest, SunByDayMoonByNight) {
  Atmosphere atmosphere;
  // Tokyo, 1 January 2023: noon, then 19:00 with the sun down and a waxing gibbous moon up.
  SetMoment(atmosphere, MakeTime(2023, 1, 1, 12, 0, 9.0), MakePlace(35.68, 139.69));
  ASSERT_TRUE(atmosphere.IsSunUp());
  const Eigen::Vector3f sun = Position(atmosphere);
  EXPECT_TRUE(sun.isApprox(atmosphere.GetEphemeris().GetSunPositionHorizon().cast<float>()));
  const Eigen::Vector3f noonColor = Color(atmosphere);

  SetMoment(atmosphere, MakeTime(2023, 1, 1, 19, 0, 9.0), MakePlace(35.68, 139.69));
  ASSERT_FALSE(atmosphere.IsSunUp());
  const Eigen::Vector3f moon = Position(atmosphere);
  EXPECT_TRUE(moon.isApprox(atmosphere.GetEphemeris().GetMoonPositionHorizon().cast<float>()));
  EXPECT_GT(moon.y(), 0.3f);
  const Eigen::Vector3f nightColor = Color(atmosphere);
  EXPECT_GT(nightColor.maxCoeff(), 0.0f);
  EXPECT_LT(nightColor.maxCoeff(), 0.05f * noonColor.maxCoeff());
}

TEST(AtmosphereTest, SunColourReddensTowardSunset) {
  Atmosphere atmosphere;
  atmosphere.SetHaze(0.8, 0.8, 0.8, 0.0, 0.001);
  // Greenwich, 21 June 2024: noon, then 20:45 BST with the sun a few degrees up in the north-west.
  SetMoment(atmosphere, MakeTime(2024, 6, 21, 12, 0, 0.0), MakePlace(51.4769, 0.0));
  const Eigen::Vector3f noon = Color(atmosphere);
  SetMoment(atmosphere, MakeTime(2024, 6, 21, 19, 45, 0.0), MakePlace(51.4769, 0.0));
  ASSERT_TRUE(atmosphere.IsSunUp());
  ASSERT_LT(atmosphere.GetEphemeris().GetSunHorizonCoordinates().altitude, 8.0);
  const Eigen::Vector3f evening = Color(atmosphere);
  EXPECT_LT(evening.maxCoeff(), noon.maxCoeff());
  EXPECT_LT(evening.z() / evening.x(), 0.7f * noon.z() / noon.x());
}

TEST(AtmosphereTest, InitializeReadsTheDataFolderAndKeepsDefaultsWithout) {
  Atmosphere missing;
  EXPECT_EQ(missing.Initialize(OPENGL, "/nonexistent/SilverLining", true, nullptr), E_CONFIGURATION_FILE_NOT_FOUND);
  EXPECT_EQ(missing.GetSettings().sunColorScale, KitSettings().sunColorScale);
  EXPECT_EQ(missing.Initialize(OPENGL, "", true, nullptr), E_RESOURCES_PATH_INVALID);
  EXPECT_EQ(missing.Initialize(OPENGL, "/tmp", false, nullptr), E_LEFT_HANDED_UNSUPPORTED);

  const auto folder = std::filesystem::temp_directory_path() / "skykit-test-data";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "SilverLining.config") << "# comment\n sun_color_scale = 12.5 \nstar_cells=oops\n"
                                                   "cloud_map_size = 99999999\nunknown = 3\n";
  Atmosphere configured;
  EXPECT_EQ(configured.Initialize(OPENGL, folder.c_str(), true, nullptr), E_NOERROR);
  EXPECT_EQ(configured.GetSettings().sunColorScale, 12.5);
  EXPECT_EQ(configured.GetSettings().starCells, KitSettings().starCells);
  // An absurd map size is held to what memory allows.
  EXPECT_LE(configured.GetSettings().cloudMapSize, 4096);
  std::filesystem::remove_all(folder);
}
