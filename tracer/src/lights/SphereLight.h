// The "sphere" light: a point ("radius" 0) or a sphere of uniform radiance at "position".
// "intensity" x "color" is, by "intensityQuantity", the intensity in W/sr (the default), the
// total radiant power (OSP_INTENSITY_QUANTITY_POWER) or, for a sphere, its radiance.
// "visible" says whether camera rays see the sphere.
#pragma once

#include "lights/Light.h"

namespace tracer {

std::shared_ptr<const Light> makeSphereLight(const Params& params);

// Radiant intensity (W/sr) from the quantity the application gave; power spreads over `solidAngle`.
vec3f radiantIntensity(const Params& params, float solidAngle);

}  // namespace tracer
