// The five sky presets the background sheet lists, and the cloud layers each one sets up.
#include <functional>
#include <memory>
#include <vector>

#include "sky/Background.h"
#include "sky/SkyConditions.h"
#include "skykit/Atmosphere.h"

namespace engine {

void Background::SetDefaultBackgroundParams() {
  // The interface shows the names; the four values travel with each record unread.
  backgroundSimulationParams_.clear();
  backgroundSimulationParams_[BackgroundSimulation_ClearSky] = {{10.0f, 0.6f, 0.7f, 0.0f}, L"ClearSky"};
  backgroundSimulationParams_[BackgroundSimulation_Fine1] = {{10.0f, 0.6f, 0.7f, 0.0f}, L"Fine1"};
  backgroundSimulationParams_[BackgroundSimulation_Fine2] = {{20.0f, 0.6f, 0.7f, 0.0f}, L"Fine2"};
  backgroundSimulationParams_[BackgroundSimulation_Cloudy1] = {{20.0f, 0.6f, 0.7f, 0.0f}, L"Cloudy1"};
  backgroundSimulationParams_[BackgroundSimulation_Cloudy2] = {{40.0f, 0.15f, 0.4f, 0.0f}, L"Cloudy2"};
}

void Background::SetupClouds() {
  const BackgroundSettings& queued = settings().background;
  if (queued.type == BackgroundType_Image || !atmosphere_) return;
  SetUpCloudLayers(*atmosphere_, queued.simulationType);
  cloudsPreset_ = queued.simulationType;
}

namespace {

struct LayerSettings {
  int type;
  double baseAltitude, thickness, length, width, density;
  bool infinite;
};

// Lengths in metres; the kit's layer type codes.
constexpr LayerSettings kMediocris{SilverLining::CUMULUS_MEDIOCRIS, 1000, 200, 20000, 20000, 0.15, true};
constexpr LayerSettings kCongestus{SilverLining::CUMULUS_CONGESTUS, 500, 1000, 20000, 20000, 0.5, true};
constexpr LayerSettings kCirrus{SilverLining::CIRRUS_FIBRATUS, 8000, 0, 200000, 200000, 0.5, false};

// The layers of a preset, highest first; none for ClearSky and any number the table does not
// know.
std::vector<LayerSettings> PresetLayers(int32_t preset) {
  switch (preset) {
    case BackgroundSimulation_Fine1:
      return {kMediocris};
    case BackgroundSimulation_Fine2:
      return {kCongestus};
    case BackgroundSimulation_Cloudy1:
      return {kCirrus};
    case BackgroundSimulation_Cloudy2:
      return {kCirrus, kCongestus};
    default:
      return {};
  }
}

// A new layer with the settings, not seeded yet; null for a type code the kit does not know.
std::unique_ptr<SilverLining::CloudLayer> MakeLayer(const LayerSettings& s) {
  std::unique_ptr<SilverLining::CloudLayer> layer(SilverLining::CloudLayerFactory::Create(s.type));
  if (!layer) return nullptr;
  layer->SetIsInfinite(s.infinite);
  layer->SetBaseAltitude(s.baseAltitude);
  layer->SetThickness(s.thickness);
  layer->SetBaseLength(s.length);
  layer->SetBaseWidth(s.width);
  layer->SetDensity(s.density);
  layer->SetLayerPosition(0.0, 0.0);
  layer->GenerateShadowMaps(false);
  // A cirrus sheet is as opaque as it is dense.
  if (s.type == SilverLining::CIRRUS_FIBRATUS) layer->SetAlpha(s.density);
  return layer;
}

void AddSeededLayers(SilverLining::Atmosphere& atmosphere, const std::vector<LayerSettings>& layers) {
  for (const LayerSettings& s : layers) {
    std::unique_ptr<SilverLining::CloudLayer> layer = MakeLayer(s);
    if (!layer) continue;
    layer->SeedClouds(atmosphere);
    atmosphere.GetConditions()->AddCloudLayer(layer.release());
  }
}

void CreateLayers(SilverLining::Atmosphere& atmosphere, const LayerSettings& s) {
  // Code 6 here names the two-layer Cloudy2 set, not a single stratocumulus layer.
  AddSeededLayers(atmosphere, s.type == 6 ? PresetLayers(BackgroundSimulation_Cloudy2) : std::vector<LayerSettings>{s});
}

}  // namespace

void SetUpCloudLayers(SilverLining::Atmosphere& atmosphere, int32_t preset) {
  SilverLining::AtmosphericConditions* conditions = atmosphere.GetConditions();
  conditions->SetPrecipitation(0, 0.0, -1.0, -1.0, false);
  conditions->RemoveAllCloudLayers();
  conditions->ClearWindVolumes();
  atmosphere.SetHaze(0.8, 0.8, 0.8, 0.0, 0.001);
  AddSeededLayers(atmosphere, PresetLayers(preset));
}

bool SeedPresetClouds(const SilverLining::Atmosphere& atmosphere, int32_t preset, const std::function<bool()>& keepGoing) {
  for (const LayerSettings& s : PresetLayers(preset)) {
    const std::unique_ptr<SilverLining::CloudLayer> layer = MakeLayer(s);
    if (layer && !layer->SeedClouds(atmosphere, keepGoing)) return false;
  }
  return true;
}

void Background::CreateCloudLayer(int type, SilverLining::Atmosphere* atm, double baseAltitude, double thickness,
                                  double length, double width, double density, bool infinite) {
  if (atm) CreateLayers(*atm, {type, baseAltitude, thickness, length, width, density, infinite});
}

}  // namespace engine
