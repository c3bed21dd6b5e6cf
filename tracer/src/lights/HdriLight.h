// The "hdri" light: an environment map in latitude/longitude layout around "up". The centre
// of the map (u = 0.5) lies along "direction"; u grows toward the right of a viewer looking
// along "direction" with "up" up, so the panoramic camera with the same orientation shows the
// map unmirrored; v = 0 looks straight down. Radiance = map x "color" x "intensity".
// States committed over the same map state share its importance grid (lights/Panorama.h).
#pragma once

#include "lights/Light.h"

namespace tracer {

class Distribution2D;

std::shared_ptr<const Light> makeHdriLight(const Params& params);
// The importance grid an "hdri" light samples its panorama by; null for a sky of one colour
// and for other lights.
const Distribution2D* importanceGrid(const Light& light);

}  // namespace tracer
