// The "principled" material. For now its diffuse base: a Lambertian lobe of "baseColor".
#pragma once

#include "materials/Material.h"

namespace tracer {

std::shared_ptr<const Material> makePrincipled(const Params& params);

}  // namespace tracer
