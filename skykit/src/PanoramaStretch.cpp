#include "PanoramaStretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace SilverLining {
namespace {

// Where each full-size column or row falls between two layer texels: the lower texel and the
// weight of the upper one. A layer texel t stands at full-size coordinate reduction * (t + 0.5)
// - 0.5.
struct Tap {
  int lower, upper;
  float weight;
};

Tap TapOf(int i, int reduction, int layerSize, bool wrap) {
  const float at = (static_cast<float>(i) + 0.5f) / static_cast<float>(reduction) - 0.5f;
  const float floor = std::floor(at);
  int lower = static_cast<int>(floor), upper = lower + 1;
  const float weight = at - floor;
  if (wrap) {
    lower = (lower + layerSize) % layerSize;
    upper = upper % layerSize;
  } else {
    lower = std::clamp(lower, 0, layerSize - 1);
    upper = std::clamp(upper, 0, layerSize - 1);
  }
  return {lower, upper, weight};
}

// Runs the rows on all cores. Isolated, so that the sky thread, while it waits for its rows,
// takes no unrelated task (a path tracer's tile) that would hold the sky back.
template <typename RowFunction>
void ForEachRow(int firstRow, int lastRow, const RowFunction& row) {
  tbb::this_task_arena::isolate([&] { tbb::parallel_for(firstRow, lastRow, row); });
}

}  // namespace

void StretchLayerRows(const float* layer, int layerWidth, int layerHeight, int reduction, float* panorama,
                      int width, int firstRow, int lastRow) {
  std::vector<Tap> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = TapOf(x, reduction, layerWidth, true);
  ForEachRow(firstRow, lastRow, [&](int y) {
    const Tap row = TapOf(y, reduction, layerHeight, false);
    const float* below = layer + static_cast<size_t>(row.lower) * layerWidth * 4;
    const float* above = layer + static_cast<size_t>(row.upper) * layerWidth * 4;
    float* out = panorama + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      const Tap& c = columns[static_cast<size_t>(x)];
      for (int k = 0; k < 4; ++k) {
        const float b = below[c.lower * 4 + k] + (below[c.upper * 4 + k] - below[c.lower * 4 + k]) * c.weight;
        const float a = above[c.lower * 4 + k] + (above[c.upper * 4 + k] - above[c.lower * 4 + k]) * c.weight;
        out[k] = b + (a - b) * row.weight;
      }
    }
  });
}

void FillRows(const float (&rgba)[4], float* panorama, int width, int firstRow, int lastRow) {
  ForEachRow(firstRow, lastRow, [&](int y) {
    float* out = panorama + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) std::copy(rgba, rgba + 4, out);
  });
}

}  // namespace SilverLining
