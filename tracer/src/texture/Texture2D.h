// Texture "texture2d": "format" (OSPTextureFormat: 8-bit RGBA, sRGB-encoded 8-bit RGBA or
// float RGBA), "filter" (linear or nearest) and "data", a 2-D array of vec4uc or vec4f whose
// first row is the bottom of the image (texture coordinate v = 0). Lookups wrap around.
//
// Each texture also has a pyramid of box-filtered halvings. Without ray differentials the
// level is not chosen per hit from the footprint: the renderer's "mipMapBias" picks it for the
// whole frame (0 or below: the full image; 1: half size; fractions blend two levels), which
// lets a user trade texture aliasing against sharpness. The pyramid is made the first time a
// coarser level is read: at a bias of 0 or below (what an application rendering at full
// resolution sets) no texture pays a third more memory and a pass over its texels for it, and
// an environment map reaches the renderer sooner.
//
// Float texels that the application shares tightly packed ("data" made by ospNewSharedData)
// are read in place: the texture keeps the array, and so the application's memory, alive
// instead of copying it (an environment map is 128 MiB).
#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "core/Object.h"

namespace tracer {

struct TextureLevel {
  TextureLevel() = default;
  // The texels may live in `owned`: a copy would point into the original.
  TextureLevel(const TextureLevel&) = delete;
  TextureLevel& operator=(const TextureLevel&) = delete;
  TextureLevel(TextureLevel&&) = default;
  TextureLevel& operator=(TextureLevel&&) = default;

  int width = 0, height = 0;
  std::span<const vec4f> texels;  // linear RGBA, row 0 at v = 0; in `owned` or a shared array
  std::vector<vec4f> owned;

  void own(std::vector<vec4f> values) {
    owned = std::move(values);
    texels = owned;
  }
  // Nearest or bilinear (texel centres at half-integers), wrapping around on both axes.
  // Inline: the environment light reads its panorama through it on every ray that escapes.
  vec4f sample(vec2f uv, bool nearest) const;
  static vec4f lerp(vec4f p, vec4f q, float t) {
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t,
            p.w + (q.w - p.w) * t};
  }
};

inline vec4f TextureLevel::sample(vec2f uv, bool nearest) const {
  if (texels.empty()) return {0, 0, 0, 0};
  const float w = float(width), h = float(height);
  float fx = uv.x * w, fy = uv.y * h;
  if (!(fx >= 0.f && fx <= w && fy >= 0.f && fy <= h)) {
    // Beyond the image (tiled coordinates): wrapped into it. Not a number (a non-finite
    // direction), or too far out to wrap: texel (0, 0).
    if (!(std::abs(fx) < 1e9f && std::abs(fy) < 1e9f)) return texels[0];
    fx = std::clamp(fx - std::floor(fx / w) * w, 0.f, w);
    fy = std::clamp(fy - std::floor(fy / h) * h, 0.f, h);
  }
  // Inside [0, width] x [0, height] truncation floors, and the edges wrap by a comparison.
  if (nearest) {
    const int x = int(fx), y = int(fy);
    return texels[size_t(y < height ? y : 0) * size_t(width) + size_t(x < width ? x : 0)];
  }
  // Shifted by half a texel the four texels around the point begin at (ix1 - 1, iy1 - 1),
  // and the coordinates stay positive.
  const float x = fx + 0.5f, y = fy + 0.5f;
  const int ix1 = int(x), iy1 = int(y);
  const float tx = x - float(ix1), ty = y - float(iy1);
  const int ix0 = ix1 > 0 ? ix1 - 1 : width - 1, iy0 = iy1 > 0 ? iy1 - 1 : height - 1;
  const int jx = ix1 < width ? ix1 : 0, jy = iy1 < height ? iy1 : 0;
  const vec4f* row0 = texels.data() + size_t(iy0) * size_t(width);
  const vec4f* row1 = texels.data() + size_t(jy) * size_t(width);
  return lerp(lerp(row0[ix0], row0[jx], tx), lerp(row1[ix0], row1[jx], tx), ty);
}

struct TextureState : TextureLevel {
  bool nearest = false;
  Ref<Object> sharedTexels;  // the application's array the full level reads from

  vec4f sample(vec2f uv) const { return TextureLevel::sample(uv, nearest); }
  vec4f sample(vec2f uv, float level) const;

 private:
  // Halvings down to 1 x 1, made once, by whichever rendering thread first needs them.
  const std::vector<TextureLevel>& coarser() const;
  mutable std::once_flag pyramidMade_;
  mutable std::vector<TextureLevel> coarser_;
};

class Texture2D : public Object {
 public:
  Texture2D() : Object(OSP_TEXTURE, "texture2d") {}
  std::shared_ptr<const TextureState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<TextureState> state_;
};

}  // namespace tracer
