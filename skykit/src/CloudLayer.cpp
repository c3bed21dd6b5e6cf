#include "skykit/CloudLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>

#include "SeededCloudMaps.h"
#include "skykit/Atmosphere.h"

namespace SilverLining {
namespace {

std::atomic<uint64_t> nextLayerId{1};

// Cumulus sizes by model: footprint radius range in metres and how many rounded towers make
// one cloud. Congestus clouds are broader and lumpier.
struct CumulusShape {
  double minRadius, maxRadius;
  int minPuffs, maxPuffs;
};
CumulusShape ShapeOf(CloudTypes type) {
  if (type == CUMULUS_CONGESTUS || type == CUMULONIMBUS_CAPPILATUS) return {250.0, 800.0, 4, 8};
  return {120.0, 400.0, 3, 6};
}

class MapWriter {
 public:
  MapWriter(CloudMap& map, bool wrap) : map_(map), wrap_(wrap) {}
  // Raises the texel to the value (cloud tops merge by taking the higher).
  void Raise(int x, int y, float value) {
    if (wrap_) {
      x = ((x % map_.size) + map_.size) % map_.size;
      y = ((y % map_.size) + map_.size) % map_.size;
    } else if (x < 0 || y < 0 || x >= map_.size || y >= map_.size) {
      return;
    }
    float& texel = map_.values[static_cast<size_t>(y) * map_.size + x];
    texel = std::max(texel, value);
  }

 private:
  CloudMap& map_;
  bool wrap_;
};

// Scatters cumulus clouds over the tile until they cover about the layer's density. Each cloud
// is a cluster of domes; a texel holds the top of the highest dome above it.
// The seedings ask `keepGoing` this often (clouds, rows), a fraction of a millisecond apart,
// and answer false when it stops them.
constexpr int kCloudsBetweenChecks = 64;
constexpr int kRowsBetweenChecks = 16;

bool SeedCumulus(CloudMap& map, const CloudLayer& layer, std::mt19937& rng, const std::function<bool()>& keepGoing) {
  const CumulusShape shape = ShapeOf(layer.GetType());
  const double length = std::max(layer.GetBaseLength(), 1.0);
  const double width = std::max(layer.GetBaseWidth(), 1.0);
  const double texelX = length / map.size, texelZ = width / map.size;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  MapWriter writer(map, layer.GetIsInfinite());

  const double targetArea = std::clamp(layer.GetDensity(), 0.0, 1.0) * length * width;
  double coveredArea = 0.0;
  // A bound on the work whatever the host asks for: the densest layer of the smallest clouds
  // over the largest tile stops here.
  for (int cloud = 0; cloud < 20000 && coveredArea < targetArea; ++cloud) {
    if (cloud % kCloudsBetweenChecks == 0 && !keepGoing()) return false;
    const double cx = unit(rng) * length, cz = unit(rng) * width;
    const double radius = shape.minRadius + unit(rng) * (shape.maxRadius - shape.minRadius);
    const double height = 0.55 + 0.45 * unit(rng);
    const int puffs = shape.minPuffs + static_cast<int>(unit(rng) * (shape.maxPuffs - shape.minPuffs + 1));
    coveredArea += 3.14159 * radius * radius;
    for (int p = 0; p < puffs; ++p) {
      const double angle = unit(rng) * 6.2831853;
      const double reach = unit(rng) * 0.55 * radius;
      const double px = cx + std::cos(angle) * reach, pz = cz + std::sin(angle) * reach;
      const double r = radius * (0.4 + 0.35 * unit(rng));
      // The central towers rise highest.
      const double top = height * (1.0 - 0.5 * reach / radius);
      const int x0 = static_cast<int>(std::floor((px - r) / texelX));
      const int x1 = static_cast<int>(std::ceil((px + r) / texelX));
      const int z0 = static_cast<int>(std::floor((pz - r) / texelZ));
      const int z1 = static_cast<int>(std::ceil((pz + r) / texelZ));
      for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
          const double dx = ((x + 0.5) * texelX - px) / r, dz = ((z + 0.5) * texelZ - pz) / r;
          const double d2 = dx * dx + dz * dz;
          if (d2 < 1.0) writer.Raise(x, z, static_cast<float>(top * std::sqrt(1.0 - d2)));
        }
      }
    }
  }
  return true;
}

// Value noise on a lattice that repeats every periodX by periodY cells, so the map tiles.
class TileableNoise {
 public:
  TileableNoise(int periodX, int periodY, std::mt19937& rng)
      : periodX_(periodX), periodY_(periodY), lattice_(static_cast<size_t>(periodX) * periodY) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : lattice_) v = unit(rng);
  }
  double At(double x, double y) const {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Lattice(xi, yi), b = Lattice(xi + 1, yi);
    const double c = Lattice(xi, yi + 1), d = Lattice(xi + 1, yi + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
  }

 private:
  double Lattice(int x, int y) const {
    x = ((x % periodX_) + periodX_) % periodX_;
    y = ((y % periodY_) + periodY_) % periodY_;
    return lattice_[static_cast<size_t>(y) * periodX_ + x];
  }
  int periodX_, periodY_;
  std::vector<float> lattice_;
};

// Cirrus: fibrous streaks drawn out east-west (the noise varies four times faster north-south).
// The threshold is the noise's own quantile, so the sheet covers just the layer's density.
bool SeedCirrus(CloudMap& map, const CloudLayer& layer, std::mt19937& rng, const std::function<bool()>& keepGoing) {
  constexpr int kOctaves = 5;
  constexpr float kSoftEdge = 0.05f;  // noise range over which a streak fades out
  std::vector<TileableNoise> octaves;
  for (int o = 0; o < kOctaves; ++o) octaves.emplace_back(2 << o, 8 << o, rng);
  for (int y = 0; y < map.size; ++y) {
    if (y % kRowsBetweenChecks == 0 && !keepGoing()) return false;
    for (int x = 0; x < map.size; ++x) {
      double value = 0.0, amplitude = 0.5;
      for (int o = 0; o < kOctaves; ++o) {
        value += amplitude * octaves[o].At((x + 0.5) / map.size * (2 << o), (y + 0.5) / map.size * (8 << o));
        amplitude *= 0.5;
      }
      map.values[static_cast<size_t>(y) * map.size + x] = static_cast<float>(value);
    }
  }
  const double coverage = std::clamp(layer.GetDensity(), 0.0, 1.0);
  std::vector<float> sorted = map.values;
  const size_t rank = std::min(sorted.size() - 1, static_cast<size_t>((1.0 - coverage) * sorted.size()));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
  const float threshold = coverage <= 0.0 ? 2.0f : sorted[rank];
  for (float& v : map.values) {
    const float t = std::clamp((v - threshold) / kSoftEdge, 0.0f, 1.0f);
    v = t * t * (3 - 2 * t);
  }
  return true;
}

}  // namespace

CloudLayer::CloudLayer(CloudTypes type) : type_(type), id_(nextLayerId++) {}
CloudLayer::~CloudLayer() = default;

CloudForm CloudLayer::GetForm() const {
  return type_ == CIRRUS_FIBRATUS || type_ == CIRROCUMULUS ? CloudForm::Cirriform : CloudForm::Cumuliform;
}

const CloudMap& CloudLayer::GetCloudMap() const {
  // Never destroyed, as the kept maps (SeededCloudMaps.cpp).
  static const auto* unseeded = new CloudMap;
  return map_ ? *map_ : *unseeded;
}

void CloudLayer::SeedClouds(const Atmosphere& atmosphere) {
  SeedClouds(atmosphere, [] { return true; });
}

bool CloudLayer::SeedClouds(const Atmosphere& atmosphere, const std::function<bool()>& keepGoing) {
  const KitSettings& settings = atmosphere.GetSettings();
  const CloudSeed key{type_, settings.cloudMapSize, settings.cloudSeed, baseLength_, baseWidth_, density_, infinite_};
  auto map = SeededCloudMap(key, [&](CloudMap& seeded) {
    seeded.size = key.size;
    seeded.values.assign(static_cast<size_t>(seeded.size) * seeded.size, 0.0f);
    std::mt19937 rng(key.seed * 7919u + static_cast<uint32_t>(type_));
    return GetForm() == CloudForm::Cirriform ? SeedCirrus(seeded, *this, rng, keepGoing)
                                             : SeedCumulus(seeded, *this, rng, keepGoing);
  });
  if (!map) return false;
  map_ = std::move(map);
  ++generation_;
  return true;
}

CloudLayer* CloudLayerFactory::Create(int type) {
  switch (type) {
    case CIRRUS_FIBRATUS:
    case CIRROCUMULUS:
      return new CirrusCloudLayer(static_cast<CloudTypes>(type));
    case CUMULUS_MEDIOCRIS:
    case STRATUS:
    case STRATOCUMULUS:
      return new CumulusMediocrisCloudLayer(static_cast<CloudTypes>(type));
    case CUMULUS_CONGESTUS:
    case CUMULONIMBUS_CAPPILATUS:
      return new CumulusCongestusCloudLayer(static_cast<CloudTypes>(type));
    default:
      return nullptr;
  }
}

}  // namespace SilverLining
