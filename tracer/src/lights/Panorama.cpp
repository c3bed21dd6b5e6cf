#include "lights/Panorama.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tracer {
namespace {

// The importance grid is capped so that a 4096 x 2048 sky costs a few MB, yet a sun disc
// still falls into a cell of its own size class. It has rows enough, however few the map's,
// for the cells' solid angle to follow the elevation: a grid of one row would sample a flat
// sky uniformly in elevation, crowding the poles with a density growing without bound there.
constexpr int kMaxGridWidth = 512, kMaxGridHeight = 256, kMinGridHeight = 64;

int gridWidth(const TextureState& map) { return std::min(map.width, kMaxGridWidth); }
int gridHeight(const TextureState& map) {
  return std::clamp(map.height, kMinGridHeight, kMaxGridHeight);
}

// Mean luminance of the texels in each grid cell times the cell's solid angle, plus a small
// floor so that bilinear bleeding into a dark cell never meets a zero density.
std::vector<float> gridWeights(const TextureState& map) {
  const int gw = gridWidth(map), gh = gridHeight(map);
  std::vector<double> sums(size_t(gw) * gh, 0.0);
  std::vector<int> counts(size_t(gw) * gh, 0);
  std::vector<int> cellOfColumn(size_t(map.width));
  for (int x = 0; x < map.width; ++x) cellOfColumn[size_t(x)] = int(int64_t(x) * gw / map.width);
  // Each grid row gathers its own texel rows (a sky is 8 M texels): rows side by side.
  tbb::parallel_for(0, gh, [&](int cy) {
    int y0 = int((int64_t(cy) * map.height + gh - 1) / gh);
    int y1 = int((int64_t(cy + 1) * map.height + gh - 1) / gh);
    // A grid finer than the map: the row holding the cell's centre.
    if (y1 <= y0) y1 = (y0 = int((int64_t(2 * cy + 1) * map.height) / (2 * gh))) + 1;
    for (int y = y0; y < y1; ++y) {
      const vec4f* row = map.texels.data() + size_t(y) * size_t(map.width);
      for (int x = 0; x < map.width; ++x) {
        const int cx = cellOfColumn[size_t(x)];
        const float l = luminance({row[x].x, row[x].y, row[x].z});
        sums[size_t(cy) * gw + cx] += std::isfinite(l) ? std::max(l, 0.f) : 0.f;
        counts[size_t(cy) * gw + cx]++;
      }
    }
  });
  double total = 0.0;
  std::vector<float> weights(sums.size());
  for (int cy = 0; cy < gh; ++cy) {
    const float cosElevation = std::cos(kPi * ((float(cy) + 0.5f) / float(gh) - 0.5f));
    for (int cx = 0; cx < gw; ++cx) {
      const size_t i = size_t(cy) * gw + cx;
      weights[i] = float(sums[i] / std::max(counts[i], 1)) * cosElevation;
      total += weights[i];
    }
  }
  const float floor = float(total / double(weights.size())) * 1e-3f;
  for (float& w : weights) w += floor;
  return weights;
}

// Whether all texels of the map hold one colour (alpha aside).
bool isSingleColor(const TextureState& map) {
  const vec4f first = map.texels[0];
  return std::all_of(map.texels.begin(), map.texels.end(), [&](const vec4f& t) {
    return t.x == first.x && t.y == first.y && t.z == first.z;
  });
}

std::shared_ptr<const Panorama> makePanorama(std::shared_ptr<const TextureState> map) {
  auto panorama = std::make_shared<Panorama>();
  panorama->singleColor = isSingleColor(*map);
  if (!panorama->singleColor)
    panorama->grid.emplace(gridWeights(*map), gridWidth(*map), gridHeight(*map));
  panorama->map = std::move(map);
  return panorama;
}

// The panoramas that light states hold, weakly: one is found again while any state holds it,
// and none outlives the last. Few maps are alive at once (the sky, maybe the one before).
struct PanoramaRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<const Panorama>> entries;

  std::shared_ptr<const Panorama> find(const TextureState* map) {
    std::lock_guard lock(mutex);
    std::erase_if(entries, [](const auto& entry) { return entry.expired(); });
    for (const auto& entry : entries) {
      // Held here, so that it cannot expire between the test and the return.
      if (auto panorama = entry.lock(); panorama && panorama->map.get() == map) return panorama;
    }
    return nullptr;
  }
  void add(const std::shared_ptr<const Panorama>& panorama) {
    std::lock_guard lock(mutex);
    entries.push_back(panorama);
  }
};

PanoramaRegistry& registry() {
  static PanoramaRegistry instance;
  return instance;
}

}  // namespace

std::shared_ptr<const Panorama> panoramaOf(std::shared_ptr<const TextureState> map) {
  if (auto known = registry().find(map.get())) return known;
  // Two commits racing over one new map may both make it; each light keeps the one it made.
  auto panorama = makePanorama(std::move(map));
  registry().add(panorama);
  return panorama;
}

}  // namespace tracer
