// The "distant" light: parallel light travelling along "direction", "color" x "intensity".
// "intensity" is the irradiance on a surface facing the light (or, with "intensityQuantity"
// radiance, the disc's radiance). An "angularDiameter" (degrees) above zero makes it a disc
// that soft shadows and reflections can see; "visible" says whether camera rays do.
#pragma once

#include "lights/Light.h"

namespace tracer {

std::shared_ptr<const Light> makeDistantLight(const Params& params);

}  // namespace tracer
