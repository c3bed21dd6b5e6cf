// Texture "texture2d": "format" (OSPTextureFormat: 8-bit RGBA, sRGB-encoded 8-bit RGBA or
// float RGBA), "filter" (linear or nearest) and "data", a 2-D array of vec4uc or vec4f whose
// first row is the bottom of the image (texture coordinate v = 0). Lookups wrap around.
#pragma once

#include <vector>

#include "core/Object.h"

namespace tracer {

struct TextureState {
  int width = 0, height = 0;
  bool nearest = false;
  std::vector<vec4f> texels;  // linear RGBA, row 0 at v = 0

  vec4f texel(int x, int y) const;
  vec4f sample(vec2f uv) const;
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
