// A material's optional texture: a committed texture2d whose lookups multiply a constant.
#pragma once

#include <memory>

#include "materials/Material.h"
#include "texture/Texture2D.h"

namespace tracer {

// The committed state of the texture2d parameter `name`, or null when there is none or it holds
// no texels (the constant then stands alone).
std::shared_ptr<const TextureState> usableMap(const Params& params, const char* name);

// Colour of `map` at the hit clamped to [0, 1] per channel; white without a map.
inline vec3f mapColor(const TextureState* map, const SurfaceHit& hit) {
  if (!map) return {1, 1, 1};
  const vec4f t = map->sample(hit.texcoord, hit.mipLevel);
  return {std::clamp(t.x, 0.f, 1.f), std::clamp(t.y, 0.f, 1.f), std::clamp(t.z, 0.f, 1.f)};
}

// Emission maps may hold values above one (float textures); only negatives are cut.
inline vec3f mapRadiance(const TextureState* map, const SurfaceHit& hit) {
  if (!map) return {1, 1, 1};
  const vec4f t = map->sample(hit.texcoord, hit.mipLevel);
  return {std::max(t.x, 0.f), std::max(t.y, 0.f), std::max(t.z, 0.f)};
}

}  // namespace tracer
