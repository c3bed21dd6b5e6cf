// An environment map as the "hdri" light reads it: the committed texture state, and what the
// light derives from its texels alone (whether they hold one colour; otherwise the luminance
// importance grid over them). That grid is the costly part of a commit (a pass over the 8 M
// texels of a 4096 x 2048 sky), and neither "intensity", "color" nor the light's orientation
// changes it: the grid is a normalised distribution over the map's coordinates, the light's
// scale multiplies only its radiance. So every light state over one texture state shares one
// Panorama, made by the first commit that needs it, and a slider that sets a light's intensity
// commits it at once. A texture committed again is a new state, hence a new grid; texels an
// application rewrites in place without committing the texture keep the old grid, which still
// covers every direction (its floor), so the light stays unbiased, only noisier.
#pragma once

#include <memory>
#include <optional>

#include "lights/Distribution2D.h"
#include "texture/Texture2D.h"

namespace tracer {

struct Panorama {
  std::shared_ptr<const TextureState> map;  // texels present
  bool singleColor = false;                 // every texel one colour (alpha aside)
  std::optional<Distribution2D> grid;       // over the map's [0,1)^2; absent for one colour
};

// The Panorama of a texture state holding texels: the one a live light state shares already,
// or a new one. Thread-safe; the grid is made outside the lock, on the TBB pool.
std::shared_ptr<const Panorama> panoramaOf(std::shared_ptr<const TextureState> map);

}  // namespace tracer
