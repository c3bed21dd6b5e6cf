#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "skykit/Atmosphere.h"
#include "skykit/CloudLayer.h"

using namespace SilverLining;

TEST(CloudLayerFactoryTest, EveryTypeCodeMakesItsModel) {
  struct Case {
    int code;
    CloudForm form;
  };
  for (const Case c : {Case{CIRROCUMULUS, CloudForm::Cirriform}, Case{CIRRUS_FIBRATUS, CloudForm::Cirriform},
                       Case{STRATUS, CloudForm::Cumuliform}, Case{CUMULUS_MEDIOCRIS, CloudForm::Cumuliform},
                       Case{CUMULUS_CONGESTUS, CloudForm::Cumuliform},
                       Case{CUMULONIMBUS_CAPPILATUS, CloudForm::Cumuliform},
                       Case{STRATOCUMULUS, CloudForm::Cumuliform}}) {
    std::unique_ptr<CloudLayer> layer(CloudLayerFactory::Create(c.code));
    ASSERT_NE(layer, nullptr) << c.code;
    EXPECT_EQ(layer->GetType(), c.code);
    EXPECT_EQ(layer->GetForm(), c.form) << c.code;
  }
  EXPECT_NE(dynamic_cast<CumulusMediocrisCloudLayer*>(std::unique_ptr<CloudLayer>(CloudLayerFactory::Create(3)).get()), nullptr);
  EXPECT_NE(dynamic_cast<CumulusCongestusCloudLayer*>(std::unique_ptr<CloudLayer>(CloudLayerFactory::Create(4)).get()), nullptr);
  EXPECT_NE(dynamic_cast<CirrusCloudLayer*>(std::unique_ptr<CloudLayer>(CloudLayerFactory::Create(1)).get()), nullptr);
  EXPECT_EQ(CloudLayerFactory::Create(-1), nullptr);
  EXPECT_EQ(CloudLayerFactory::Create(7), nullptr);
}

namespace {

double CoveredFraction(const CloudMap& map) {
  const auto covered = std::count_if(map.values.begin(), map.values.end(), [](float v) { return v > 0.05f; });
  return static_cast<double>(covered) / map.values.size();
}

std::unique_ptr<CloudLayer> Seeded(int type, double density, const Atmosphere& atmosphere) {
  std::unique_ptr<CloudLayer> layer(CloudLayerFactory::Create(type));
  layer->SetBaseLength(20000);
  layer->SetBaseWidth(20000);
  layer->SetDensity(density);
  layer->SetIsInfinite(true);
  layer->SeedClouds(atmosphere);
  return layer;
}

}  // namespace

TEST(CloudLayerTest, SeededCoverageFollowsDensity) {
  const Atmosphere atmosphere;
  for (int type : {CUMULUS_MEDIOCRIS, CUMULUS_CONGESTUS, CIRRUS_FIBRATUS}) {
    const double sparse = CoveredFraction(Seeded(type, 0.15, atmosphere)->GetCloudMap());
    const double dense = CoveredFraction(Seeded(type, 0.5, atmosphere)->GetCloudMap());
    EXPECT_GT(sparse, 0.03) << type;
    EXPECT_LT(sparse, 0.3) << type;
    EXPECT_GT(dense, sparse + 0.1) << type;
    EXPECT_LT(dense, 0.75) << type;
  }
  EXPECT_EQ(CoveredFraction(Seeded(CUMULUS_MEDIOCRIS, 0.0, atmosphere)->GetCloudMap()), 0.0);
}

TEST(CloudLayerTest, SeedingIsRepeatableAndMarksANewGeneration) {
  const Atmosphere atmosphere;
  auto a = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  auto b = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  EXPECT_EQ(a->GetCloudMap().values, b->GetCloudMap().values);
  EXPECT_NE(a->GetId(), b->GetId());
  const uint64_t generation = a->GetSeedGeneration();
  a->SeedClouds(atmosphere);
  EXPECT_GT(a->GetSeedGeneration(), generation);
  // Cloud tops are heights within the layer.
  const auto [low, high] = std::minmax_element(a->GetCloudMap().values.begin(), a->GetCloudMap().values.end());
  EXPECT_GE(*low, 0.0f);
  EXPECT_LE(*high, 1.0f);
}

// Layers with the same settings share the map seeded first; a map the kit no longer keeps
// (pushed out by others) is seeded again into the same field.
TEST(CloudLayerTest, LayersOfOneFieldShareItsMapAndAMapSeededAgainIsTheSame) {
  const Atmosphere atmosphere;
  auto a = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  auto b = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  EXPECT_EQ(a->GetSharedCloudMap(), b->GetSharedCloudMap());
  EXPECT_NE(Seeded(CUMULUS_MEDIOCRIS, 0.5, atmosphere)->GetSharedCloudMap(), a->GetSharedCloudMap()) << "another type";
  auto finite = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  finite->SetIsInfinite(false);
  finite->SeedClouds(atmosphere);
  EXPECT_NE(finite->GetSharedCloudMap(), a->GetSharedCloudMap()) << "a finite layer's clouds do not wrap";

  for (int i = 1; i <= 8; ++i) Seeded(CUMULUS_MEDIOCRIS, 0.01 * i, atmosphere);
  auto again = Seeded(CUMULUS_CONGESTUS, 0.5, atmosphere);
  ASSERT_NE(again->GetSharedCloudMap(), a->GetSharedCloudMap()) << "seeded anew";
  EXPECT_EQ(again->GetCloudMap().values, a->GetCloudMap().values);
}

TEST(AtmosphericConditionsTest, LayersAreOwnedAndClearedTogether) {
  Atmosphere atmosphere;
  AtmosphericConditions* conditions = atmosphere.GetConditions();
  conditions->AddCloudLayer(CloudLayerFactory::Create(CIRRUS_FIBRATUS));
  conditions->AddCloudLayer(CloudLayerFactory::Create(CUMULUS_CONGESTUS));
  conditions->AddCloudLayer(nullptr);
  EXPECT_EQ(conditions->GetCloudLayers().size(), 2u);
  conditions->SetWind({0, 1000, 5, 90});
  conditions->SetPrecipitation(0, 0.0, -1.0, -1.0, false);
  conditions->RemoveAllCloudLayers();
  conditions->ClearWindVolumes();
  EXPECT_TRUE(conditions->GetCloudLayers().empty());
  EXPECT_TRUE(conditions->GetWindVolumes().empty());
  EXPECT_EQ(conditions->GetPrecipitation().type, 0);
}
