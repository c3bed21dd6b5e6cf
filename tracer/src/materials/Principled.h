// The "principled" material. For now its diffuse base: a Lambertian lobe of "baseColor"
// (default 0.8 grey) times "map_baseColor" at the hit's texture coordinates, times the vertex
// colour; and its emission, "emissiveColor" (times "map_emissiveColor") times "intensity".
#pragma once

#include "materials/Material.h"

namespace tracer {

std::shared_ptr<const Material> makePrincipled(const Params& params);

}  // namespace tracer
