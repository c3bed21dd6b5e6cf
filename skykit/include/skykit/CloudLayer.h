// A deck of clouds: where it sits, how thick and how dense it is, and the cloud field seeded
// into it. Cumuliform layers are lit volumes; cirriform layers are thin sheets high up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace SilverLining {

class Atmosphere;

// Type codes the factory takes.
enum CloudTypes {
  CIRROCUMULUS = 0,
  CIRRUS_FIBRATUS = 1,
  STRATUS = 2,
  CUMULUS_MEDIOCRIS = 3,
  CUMULUS_CONGESTUS = 4,
  CUMULONIMBUS_CAPPILATUS = 5,
  STRATOCUMULUS = 6,
  NUM_CLOUD_TYPES
};

// How a layer is drawn.
enum class CloudForm { Cumuliform, Cirriform };

// The seeded cloud field of a layer, sampled over one tile of the layer (length by width,
// wrapping when the layer is infinite): per texel the height of the cloud top above the base as a
// fraction of the thickness (cumuliform) or the sheet's optical thickness (cirriform).
struct CloudMap {
  int size = 0;  // texels per side
  std::vector<float> values;
};

class CloudLayer {
 public:
  virtual ~CloudLayer();
  CloudLayer(const CloudLayer&) = delete;
  CloudLayer& operator=(const CloudLayer&) = delete;

  void SetIsInfinite(bool infinite) { infinite_ = infinite; }
  // Metres above sea level of the layer's bottom.
  void SetBaseAltitude(double metres) { baseAltitude_ = metres; }
  void SetThickness(double metres) { thickness_ = metres; }
  // East-west and north-south extent in metres (the tile size of an infinite layer).
  void SetBaseLength(double metres) { baseLength_ = metres; }
  void SetBaseWidth(double metres) { baseWidth_ = metres; }
  // Fraction of the sky the layer covers, 0 to 1.
  void SetDensity(double coverage) { density_ = coverage; }
  // Centre of the layer, metres east and south of the observer.
  void SetLayerPosition(double east, double south) {
    positionX_ = east;
    positionZ_ = south;
  }
  // Opacity of the whole layer, 0 to 1; starts at 1.
  void SetAlpha(double alpha) { alpha_ = alpha; }
  // The kit draws no ground, so cloud shadows are only remembered for the host's asking.
  void GenerateShadowMaps(bool enable) { shadowMaps_ = enable; }

  bool GetIsInfinite() const { return infinite_; }
  double GetBaseAltitude() const { return baseAltitude_; }
  double GetThickness() const { return thickness_; }
  double GetBaseLength() const { return baseLength_; }
  double GetBaseWidth() const { return baseWidth_; }
  double GetDensity() const { return density_; }
  double GetLayerPositionX() const { return positionX_; }
  double GetLayerPositionZ() const { return positionZ_; }
  double GetAlpha() const { return alpha_; }
  bool GetShadowMapsEnabled() const { return shadowMaps_; }

  CloudTypes GetType() const { return type_; }
  CloudForm GetForm() const;

  // Fills the layer with clouds for its current size and density. Deterministic: the same
  // settings give the same clouds, so a redrawn sky does not flicker between updates, and
  // layers with the same settings share one map, seeded once in the process.
  void SeedClouds(const Atmosphere& atmosphere);
  // The same, given up as soon as `keepGoing` answers false (it is asked every fraction of a
  // millisecond): then the layer stays as it was and the answer is false.
  bool SeedClouds(const Atmosphere& atmosphere, const std::function<bool()>& keepGoing);
  // Empty until seeded.
  const CloudMap& GetCloudMap() const;
  // The same map, shared: a drawing keeps its texture for as long as it holds it.
  const std::shared_ptr<const CloudMap>& GetSharedCloudMap() const { return map_; }
  // Unique over the process; the generation counts the seedings.
  uint64_t GetId() const { return id_; }
  uint64_t GetSeedGeneration() const { return generation_; }

 protected:
  explicit CloudLayer(CloudTypes type);

 private:
  CloudTypes type_;
  uint64_t id_;
  bool infinite_ = false;
  double baseAltitude_ = 1000.0;
  double thickness_ = 500.0;
  double baseLength_ = 20000.0;
  double baseWidth_ = 20000.0;
  double density_ = 0.5;
  double positionX_ = 0.0;
  double positionZ_ = 0.0;
  double alpha_ = 1.0;
  bool shadowMaps_ = true;
  std::shared_ptr<const CloudMap> map_;
  uint64_t generation_ = 0;
};

// The three cloud models the kit draws; the other type codes share the nearest of them.
class CirrusCloudLayer : public CloudLayer {
 public:
  explicit CirrusCloudLayer(CloudTypes type = CIRRUS_FIBRATUS) : CloudLayer(type) {}
};
class CumulusMediocrisCloudLayer : public CloudLayer {
 public:
  explicit CumulusMediocrisCloudLayer(CloudTypes type = CUMULUS_MEDIOCRIS) : CloudLayer(type) {}
};
class CumulusCongestusCloudLayer : public CloudLayer {
 public:
  explicit CumulusCongestusCloudLayer(CloudTypes type = CUMULUS_CONGESTUS) : CloudLayer(type) {}
};

class CloudLayerFactory {
 public:
  // A new layer of the type, owned by the caller; null for an unknown code.
  static CloudLayer* Create(int type);
};

}  // namespace SilverLining
