// The "hdri" light: an environment map in latitude/longitude layout around "up". The centre
// of the map (u = 0.5) lies along "direction"; u grows toward the right of a viewer looking
// along "direction" with "up" up, so the panoramic camera with the same orientation shows the
// map unmirrored; v = 0 looks straight down. Radiance = map x "color" x "intensity".
#pragma once

#include "lights/Light.h"

namespace tracer {

std::shared_ptr<const Light> makeHdriLight(const Params& params);

}  // namespace tracer
