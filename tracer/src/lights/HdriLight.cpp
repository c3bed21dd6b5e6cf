#include "lights/HdriLight.h"

#include <tbb/parallel_for.h>

#include <algorithm>

#include "core/FastMath.h"
#include "lights/Distribution2D.h"
#include "lights/UniformEnvironment.h"
#include "texture/Texture2D.h"

namespace tracer {
namespace {

// The importance grid is capped so that a 4096 x 2048 sky costs a few MB, yet a sun disc
// still falls into a cell of its own size class. It has rows enough, however few the map's,
// for the cells' solid angle to follow the elevation: a grid of one row would sample a flat
// sky uniformly in elevation, crowding the poles with a density growing without bound there.
constexpr int kMaxGridWidth = 512, kMaxGridHeight = 256, kMinGridHeight = 64;

class HdriLight final : public LightLoops<HdriLight> {
 public:
  HdriLight(std::shared_ptr<const TextureState> map, vec3f up, vec3f direction, vec3f scale)
      : map_(std::move(map)), scale_(scale), frame_(direction, up),
        distribution_(buildWeights(), gridWidth(), gridHeight()) {}

  LightSample sample(vec3f, vec2f u) const override {
    float uvPdf = 0.f;
    const vec2f uv = distribution_.sample(u, uvPdf);
    LightSample s;
    s.distance = kInfinity;
    const SinCos azimuth = fastSinCos(2.f * kPi * (uv.x - 0.5f));
    const SinCos elevation = fastSinCos(kPi * (uv.y - 0.5f));
    s.direction = frame_.forward * (elevation.cos * azimuth.cos) +
                  frame_.right * (elevation.cos * azimuth.sin) + frame_.up * elevation.sin;
    if (elevation.cos <= 0.f || uvPdf <= 0.f) return s;
    s.pdf = uvPdf / (2.f * kPi * kPi * elevation.cos);
    s.weight = radiance(uv) / s.pdf;
    return s;
  }

  vec3f eval(vec3f, vec3f direction, float maxDistance, float& pdf) const override {
    pdf = 0.f;
    if (maxDistance < kInfinity) return {};
    const float forward = dot(direction, frame_.forward), right = dot(direction, frame_.right);
    const float up = dot(direction, frame_.up);
    const float across = std::sqrt(forward * forward + right * right);
    const vec2f uv{fastAtan2(right, forward) * (0.5f / kPi) + 0.5f,
                   fastAtan2(up, across) * (1.f / kPi) + 0.5f};
    const float cosElevation = across / std::sqrt(across * across + up * up);
    if (cosElevation > 0.f) pdf = distribution_.pdf(uv) / (2.f * kPi * kPi * cosElevation);
    return radiance(uv);
  }

 private:
  int gridWidth() const { return std::min(map_->width, kMaxGridWidth); }
  int gridHeight() const { return std::clamp(map_->height, kMinGridHeight, kMaxGridHeight); }

  // The panorama's full-resolution level: an environment light uses no coarser one.
  vec3f radiance(vec2f uv) const {
    const vec4f t = map_->sample(uv);
    return vec3f{t.x, t.y, t.z} * scale_;
  }

  // Mean luminance of the texels in each grid cell times the cell's solid angle, plus a small
  // floor so that bilinear bleeding into a dark cell never meets a zero density.
  std::vector<float> buildWeights() const {
    const int gw = gridWidth(), gh = gridHeight();
    std::vector<double> sums(size_t(gw) * gh, 0.0);
    std::vector<int> counts(size_t(gw) * gh, 0);
    std::vector<int> cellOfColumn(size_t(map_->width));
    for (int x = 0; x < map_->width; ++x) cellOfColumn[size_t(x)] = int(int64_t(x) * gw / map_->width);
    // Each grid row gathers its own texel rows (a sky is 8 M texels): rows side by side.
    tbb::parallel_for(0, gh, [&](int cy) {
      int y0 = int((int64_t(cy) * map_->height + gh - 1) / gh);
      int y1 = int((int64_t(cy + 1) * map_->height + gh - 1) / gh);
      // A grid finer than the map: the row holding the cell's centre.
      if (y1 <= y0) y1 = (y0 = int((int64_t(2 * cy + 1) * map_->height) / (2 * gh))) + 1;
      for (int y = y0; y < y1; ++y) {
        const vec4f* row = map_->texels.data() + size_t(y) * size_t(map_->width);
        for (int x = 0; x < map_->width; ++x) {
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

  std::shared_ptr<const TextureState> map_;
  vec3f scale_;
  ViewFrame frame_;
  Distribution2D distribution_;
};

// Whether all texels of the map hold one colour (alpha aside).
bool isSingleColor(const TextureState& map) {
  const vec4f first = map.texels[0];
  return std::all_of(map.texels.begin(), map.texels.end(), [&](const vec4f& t) {
    return t.x == first.x && t.y == first.y && t.z == first.z;
  });
}

}  // namespace

std::shared_ptr<const Light> makeHdriLight(const Params& params) {
  const auto* texture = params.get<Texture2D>("map");
  auto map = texture ? texture->state() : nullptr;
  if (!map || map->texels.empty()) return nullptr;  // an hdri light without a map emits nothing
  const vec3f scale = params.getVec3f("color", {1, 1, 1}) * params.getFloat("intensity", 1.f);
  // A sky of one colour needs neither its orientation nor importance sampling.
  std::shared_ptr<Light> light =
      isSingleColor(*map)
          ? makeUniformEnvironment(std::move(map), scale)
          : std::make_shared<HdriLight>(std::move(map), params.getVec3f("up", {0, 1, 0}),
                                        params.getVec3f("direction", {0, 0, 1}), scale);
  light->visible = params.getBool("visible", true);
  light->surroundsScene = true;
  light->atInfinity = true;
  return light;
}

}  // namespace tracer
