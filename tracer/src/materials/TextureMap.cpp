/*
 * Looks up a material's texture2d parameter and returns its committed state only when that state
 * holds texels.
 */
#include "materials/TextureMap.h"

namespace tracer {

std::shared_ptr<const TextureState> usableMap(const Params& params, const char* name) {
  const auto* texture = params.get<Texture2D>(name);
  auto map = texture ? texture->state() : nullptr;
  return map && !map->texels.empty() ? map : nullptr;
}

}  // namespace tracer
