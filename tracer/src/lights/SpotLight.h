// The "spot" light: a point at "position" shining along "direction" into a cone of
// "openingAngle" (full angle, degrees) whose edge fades over "penumbraAngle" (degrees).
// "intensity" x "color" is the intensity on the axis in W/sr, or with intensityQuantity
// OSP_INTENSITY_QUANTITY_POWER the power spread over the cone. A "radius" above zero makes it a
// disc facing "direction", for soft shadows. "visible" says whether camera rays see the disc.
#pragma once

#include "lights/Light.h"

namespace tracer {

std::shared_ptr<const Light> makeSpotLight(const Params& params);

}  // namespace tracer
