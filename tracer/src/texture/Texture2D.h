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
  vec4f texel(int x, int y) const;
  vec4f sample(vec2f uv, bool nearest) const;
};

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
