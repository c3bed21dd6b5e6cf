#include "texture/Texture2D.h"

#include <array>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/DataArray.h"

namespace tracer {
namespace {
float srgbToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// An 8-bit channel's value as a float, decoded from sRGB or not: 256 entries, so a large
// texture's conversion is a lookup per channel rather than a pow.
struct ByteToFloat {
  std::array<float, 256> linear, srgb;
  ByteToFloat() {
    for (int i = 0; i < 256; ++i) {
      linear[size_t(i)] = float(i) / 255.f;
      srgb[size_t(i)] = srgbToLinear(linear[size_t(i)]);
    }
  }
};

// Rows side by side: an 8192 x 8192 texture is 64 M texels, converted between two passes of
// the rendering thread.
std::vector<vec4f> bytesToTexels(const DataArray& data, int width, int height, bool srgb) {
  static const ByteToFloat table;
  const std::array<float, 256>& colour = srgb ? table.srgb : table.linear;
  std::vector<vec4f> texels(data.size());
  // Isolated: a thread waiting here must not pick up unrelated work that could need this texture.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(0, height, [&](int y) {
      const uint64_t first = uint64_t(y) * uint64_t(width);
      for (uint64_t i = first; i < first + uint64_t(width); ++i) {
        const unsigned char* c = data.element(i);
        texels[i] = {colour[c[0]], colour[c[1]], colour[c[2]], table.linear[c[3]]};
      }
    });
  });
  return texels;
}

// Averages 2 x 2 blocks; an odd last row or column folds into its neighbour's block. Rows of
// the coarser level are independent, so they are made side by side.
TextureLevel halve(const TextureLevel& fine) {
  TextureLevel level;
  level.width = std::max(1, fine.width / 2);
  level.height = std::max(1, fine.height / 2);
  std::vector<vec4f> texels(size_t(level.width) * size_t(level.height));
  tbb::parallel_for(0, level.height, [&](int cy) {
    const int y0 = 2 * cy, y1 = cy == level.height - 1 ? fine.height : y0 + 2;
    vec4f* row = texels.data() + size_t(cy) * size_t(level.width);
    for (int y = y0; y < y1; ++y) {
      const vec4f* fineRow = fine.texels.data() + size_t(y) * size_t(fine.width);
      for (int x = 0; x < fine.width; ++x) {
        vec4f& c = row[std::min(x / 2, level.width - 1)];
        const vec4f f = fineRow[x];
        c = {c.x + f.x, c.y + f.y, c.z + f.z, c.w + f.w};
      }
    }
    const int rows = y1 - y0;
    for (int x = 0; x < level.width; ++x) {
      const int columns = x == level.width - 1 ? fine.width - 2 * x : 2;
      const float scale = 1.f / float(std::max(1, rows * columns));
      vec4f& c = row[x];
      c = {c.x * scale, c.y * scale, c.z * scale, c.w * scale};
    }
  });
  level.own(std::move(texels));
  return level;
}
}  // namespace

const std::vector<TextureLevel>& TextureState::coarser() const {
  std::call_once(pyramidMade_, [this] {
    // Isolated: a thread waiting inside the halvings must not pick up another tile, which
    // could ask for this very pyramid while its first making is still under way.
    tbb::this_task_arena::isolate([this] {
      for (const TextureLevel* fine = this; fine->width > 1 || fine->height > 1; fine = &coarser_.back()) {
        if (fine->texels.empty()) break;
        coarser_.push_back(halve(*fine));
      }
    });
  });
  return coarser_;
}

vec4f TextureState::sample(vec2f uv, float level) const {
  if (!(level > 0.f)) return sample(uv);
  const std::vector<TextureLevel>& coarser = this->coarser();
  if (coarser.empty()) return sample(uv);
  const int last = int(coarser.size());
  const float clamped = std::min(level, float(last));
  const int lower = int(clamped);
  const float t = clamped - float(lower);
  const TextureLevel& a = lower == 0 ? *this : coarser[size_t(lower - 1)];
  const vec4f va = a.sample(uv, nearest);
  if (t <= 0.f || lower >= last) return va;
  return lerp(va, coarser[size_t(lower)].sample(uv, nearest), t);
}

void Texture2D::onCommit(const Params& params) {
  auto texture = std::make_shared<TextureState>();
  const uint32_t format = params.getUInt("format", OSP_TEXTURE_RGBA8);
  texture->nearest = params.getUInt("filter", OSP_TEXTURE_FILTER_LINEAR) ==
                     OSP_TEXTURE_FILTER_NEAREST;
  const DataArray* data = params.getData("data");
  if (data && data->numItems(0) > 0 && data->numItems(1) > 0 && data->numItems(2) == 1 &&
      data->numItems(0) < (1u << 20) && data->numItems(1) < (1u << 20)) {
    texture->width = int(data->numItems(0));
    texture->height = int(data->numItems(1));
    const void* packed = data->packedMemory();
    if (data->elementType() == OSP_VEC4F && packed && data->isShared()) {
      texture->texels = {static_cast<const vec4f*>(packed), size_t(data->size())};
      texture->sharedTexels = Ref<Object>(const_cast<DataArray*>(data));
    } else if (data->elementType() == OSP_VEC4F) {
      texture->own(data->toVector<vec4f>());
    } else if (data->elementType() == OSP_VEC4UC) {
      texture->own(bytesToTexels(*data, texture->width, texture->height, format == OSP_TEXTURE_SRGBA));
    } else {
      warn("texture2d: 'data' must be a 2-D array of vec4uc or vec4f");
    }
  }
  if (texture->texels.empty()) texture->width = texture->height = 0;
  state_.set(std::move(texture));
}

}  // namespace tracer
