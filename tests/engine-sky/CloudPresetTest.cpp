// The sky presets: their table, and the weather each one sets up in the kit.
#include <gtest/gtest.h>

#include "engine/DateHelpers.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "skykit/Atmosphere.h"

namespace engine {

TEST(SkyPresetTableTest, FivePresetsInKeyOrder) {
  RaytraceImpl engine;
  engine.SetDefaultBackgroundParams();
  engine.SetDefaultBackgroundParams();  // filled again, not added to
  ASSERT_EQ(engine.backgroundSimulationParams().size(), 5u);
  const wchar_t* names[] = {L"ClearSky", L"Fine1", L"Fine2", L"Cloudy1", L"Cloudy2"};
  int key = 0;
  for (const auto& [type, param] : engine.backgroundSimulationParams()) {
    EXPECT_EQ(type, key);
    EXPECT_EQ(param.name, names[key]);
    ++key;
  }
  EXPECT_EQ(engine.backgroundSimulationParams().at(BackgroundSimulation_Cloudy2).values[1], 0.15f);
}

namespace {

struct Layer {
  int type;
  double altitude, thickness, length, density, alpha;
  bool infinite;
};

class CloudPresetTest : public ::testing::Test {
 protected:
  CloudPresetTest() {
    // The clouds need no OpenGL until they are drawn; the engine frees the atmosphere.
    engine_.background().UseAtmosphere(std::make_unique<SilverLining::Atmosphere>());
  }
  std::vector<Layer> LayersFor(int preset) {
    engine_.SetBackgroundSimulationType(static_cast<BackgroundSimulationType>(preset));
    engine_.SetupClouds();
    std::vector<Layer> layers;
    for (const auto& l : engine_.background().atmosphere()->GetConditions()->GetCloudLayers()) {
      layers.push_back({l->GetType(), l->GetBaseAltitude(), l->GetThickness(), l->GetBaseLength(), l->GetDensity(),
                        l->GetAlpha(), l->GetIsInfinite()});
      EXPECT_FALSE(l->GetShadowMapsEnabled());
      EXPECT_GT(l->GetSeedGeneration(), 0u) << "layers are seeded";
    }
    return layers;
  }
  RaytraceImpl engine_;
};

}  // namespace

TEST_F(CloudPresetTest, EachPresetMakesItsLayers) {
  const Layer cirrus{1, 8000, 0, 200000, 0.5, 0.5, false};
  const Layer congestus{4, 500, 1000, 20000, 0.5, 1.0, true};
  const Layer mediocris{3, 1000, 200, 20000, 0.15, 1.0, true};
  struct Case {
    int preset;
    std::vector<Layer> layers;
  };
  for (const Case& c : {Case{BackgroundSimulation_ClearSky, {}}, Case{BackgroundSimulation_Fine1, {mediocris}},
                        Case{BackgroundSimulation_Fine2, {congestus}}, Case{BackgroundSimulation_Cloudy1, {cirrus}},
                        Case{BackgroundSimulation_Cloudy2, {cirrus, congestus}}, Case{9, {}}, Case{-1, {}}}) {
    const std::vector<Layer> layers = LayersFor(c.preset);
    ASSERT_EQ(layers.size(), c.layers.size()) << "preset " << c.preset;
    for (size_t i = 0; i < layers.size(); ++i) {
      EXPECT_EQ(layers[i].type, c.layers[i].type) << "preset " << c.preset;
      EXPECT_EQ(layers[i].altitude, c.layers[i].altitude);
      EXPECT_EQ(layers[i].thickness, c.layers[i].thickness);
      EXPECT_EQ(layers[i].length, c.layers[i].length);
      EXPECT_EQ(layers[i].density, c.layers[i].density);
      EXPECT_EQ(layers[i].alpha, c.layers[i].alpha);
      EXPECT_EQ(layers[i].infinite, c.layers[i].infinite);
    }
  }
}

TEST_F(CloudPresetTest, SetupClearsTheWeatherAndSetsTheHaze) {
  SilverLining::AtmosphericConditions* conditions = engine_.background().atmosphere()->GetConditions();
  conditions->SetPrecipitation(3, 10.0, 1.0, 2.0, true);
  conditions->SetWind({0, 1000, 10, 45});
  LayersFor(BackgroundSimulation_Cloudy2);
  EXPECT_EQ(LayersFor(BackgroundSimulation_Fine1).size(), 1u) << "switching presets replaces the layers";
  EXPECT_EQ(conditions->GetPrecipitation().type, 0);
  EXPECT_EQ(conditions->GetPrecipitation().rate, 0.0);
  EXPECT_TRUE(conditions->GetWindVolumes().empty());
  EXPECT_EQ(engine_.background().atmosphere()->GetHaze().density, 0.001);
  EXPECT_EQ(engine_.background().atmosphere()->GetHaze().color, Eigen::Vector3d(0.8, 0.8, 0.8));
}

TEST_F(CloudPresetTest, ImageBackgroundLeavesTheWeatherAlone) {
  LayersFor(BackgroundSimulation_Fine2);
  engine_.SetBackgroundType(BackgroundType_Image);
  engine_.SetBackgroundSimulationType(BackgroundSimulation_ClearSky);
  engine_.SetupClouds();
  EXPECT_EQ(engine_.background().atmosphere()->GetConditions()->GetCloudLayers().size(), 1u);
}

// The sun light built with each sky is dimmed by the clouds across the sun's direction, so that a
// cloudy sky reads as cloudy on the ground; a clear sky leaves it as it was.
TEST_F(CloudPresetTest, TheSunLightFollowsTheCloudCoverInItsWay) {
  // Greenwich, midsummer noon.
  engine_.SetBackgroundSettings(SunSettings{0.0f, 51.4769f, 0.0f, ToJulianDay(2024, 6, 21, 12, 0, 0, 0.0f), 0.0f});
  LayersFor(BackgroundSimulation_ClearSky);
  engine_.UpdateBackgroundTime();
  const float clear = engine_.background().skyLight().intensity;
  ASSERT_GT(clear, 0.0f);
  struct Case {
    int preset;
    double least, most;  // share of the clear sky's sun light
  };
  for (const Case& c : {Case{BackgroundSimulation_ClearSky, 1.0, 1.0}, Case{BackgroundSimulation_Cloudy1, 0.9, 1.0},
                        Case{BackgroundSimulation_Fine1, 0.8, 0.97}, Case{BackgroundSimulation_Fine2, 0.45, 0.8},
                        Case{BackgroundSimulation_Cloudy2, 0.45, 0.8}}) {
    LayersFor(c.preset);
    engine_.UpdateBackgroundTime();
    const double share = engine_.background().skyLight().intensity / clear;
    EXPECT_GE(share, c.least - 1e-6) << "preset " << c.preset;
    EXPECT_LE(share, c.most + 1e-6) << "preset " << c.preset;
  }
}

}  // namespace engine
