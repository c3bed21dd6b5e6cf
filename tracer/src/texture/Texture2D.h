// Texture "texture2d": "format" (OSPTextureFormat: 8-bit RGBA, sRGB-encoded 8-bit RGBA or
// float RGBA), "filter" (linear or nearest) and "data", a 2-D array of vec4uc or vec4f whose
// first row is the bottom of the image (texture coordinate v = 0). Lookups wrap around.
//
// Each texture also keeps a pyramid of box-filtered halvings. Without ray differentials the
// level is not chosen per hit from the footprint: the renderer's "mipMapBias" picks it for the
// whole frame (0 or below: the full image; 1: half size; fractions blend two levels), which
// lets a user trade texture aliasing against sharpness.
#pragma once

#include <vector>

#include "core/Object.h"

namespace tracer {

struct TextureLevel {
  int width = 0, height = 0;
  std::vector<vec4f> texels;  // linear RGBA, row 0 at v = 0

  vec4f texel(int x, int y) const;
  vec4f sample(vec2f uv, bool nearest) const;
};

struct TextureState : TextureLevel {
  bool nearest = false;
  std::vector<TextureLevel> coarser;  // halvings down to 1 x 1

  vec4f sample(vec2f uv) const { return TextureLevel::sample(uv, nearest); }
  vec4f sample(vec2f uv, float level) const;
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
