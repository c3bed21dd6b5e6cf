// The "luminous" material: a surface that only emits, "color" (times "map_color") times
// "intensity", and lets the fraction "transparency" of the light behind it pass straight
// through (emitting correspondingly less). It reflects nothing.
#pragma once

#include "materials/Material.h"

namespace tracer {

std::shared_ptr<const Material> makeLuminous(const Params& params);

}  // namespace tracer
