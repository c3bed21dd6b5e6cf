#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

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

namespace {

struct LayerSettings {
  int type;
  double base, thickness, density;
};

// Seeds the layers into the atmosphere, as the engine's presets do.
void AddLayers(Atmosphere& atmosphere, const std::vector<LayerSettings>& layers) {
  for (const LayerSettings& settings : layers) {
    CloudLayer* layer = CloudLayerFactory::Create(settings.type);
    const bool cirrus = layer->GetForm() == CloudForm::Cirriform;
    layer->SetIsInfinite(!cirrus);
    layer->SetBaseAltitude(settings.base);
    layer->SetThickness(settings.thickness);
    layer->SetBaseLength(cirrus ? 200000 : 20000);
    layer->SetBaseWidth(cirrus ? 200000 : 20000);
    layer->SetDensity(settings.density);
    if (cirrus) layer->SetAlpha(settings.density);
    layer->SeedClouds(atmosphere);
    atmosphere.GetConditions()->AddCloudLayer(layer);
  }
}

}  // namespace

// The sun's light at the ground follows the clouds in its way; the clouds themselves stay lit
// by the sun above them.
TEST(AtmosphereTest, CloudsInTheSunsWayDimItsLightAtTheGround) {
  struct Case {
    const char* name;
    std::vector<LayerSettings> layers;
    double least, most;  // the share of the clear sun's light at the ground
  };
  const Case cases[] = {
      {"clear", {}, 1.0, 1.0},
      {"thin cirrus", {{CIRRUS_FIBRATUS, 8000, 0, 0.5}}, 0.9, 1.0},
      {"a few small cumulus", {{CUMULUS_MEDIOCRIS, 1000, 200, 0.15}}, 0.8, 0.97},
      {"broken cumulus under cirrus", {{CIRRUS_FIBRATUS, 8000, 0, 0.5}, {CUMULUS_CONGESTUS, 500, 1000, 0.5}}, 0.45, 0.8},
      {"dense cumulus", {{CUMULUS_CONGESTUS, 500, 1000, 1.0}}, 0.2, 0.55},
  };
  for (const Case& c : cases) {
    Atmosphere atmosphere;
    SetMoment(atmosphere, MakeTime(2024, 6, 21, 12, 0), MakePlace(51.4769, 0.0));
    AddLayers(atmosphere, c.layers);
    const double clear = atmosphere.SunLight().maxCoeff();
    const double share = Color(atmosphere).maxCoeff() / clear;
    EXPECT_GE(share, c.least - 1e-6) << c.name;
    EXPECT_LE(share, c.most + 1e-6) << c.name;
    EXPECT_NEAR(share, atmosphere.CloudTransmittance(atmosphere.GetEphemeris().GetSunPositionHorizon()), 1e-6) << c.name;
    EXPECT_GT(clear, 0.0) << c.name << ": the light above the clouds is undimmed";
    // Steady while the sun moves for a few minutes.
    SetMoment(atmosphere, MakeTime(2024, 6, 21, 12, 5), MakePlace(51.4769, 0.0));
    EXPECT_NEAR(Color(atmosphere).maxCoeff() / atmosphere.SunLight().maxCoeff(), share, 0.1) << c.name;
  }
}
