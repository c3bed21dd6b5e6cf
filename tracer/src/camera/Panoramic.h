// The "panoramic" camera: the full sphere in equirectangular layout, 360 degrees across and
// 180 up. The image centre looks along "direction"; the bottom row looks straight down.
#pragma once

#include "camera/Camera.h"

namespace tracer {

std::shared_ptr<const Camera> makePanoramicCamera(const Params& params);

}  // namespace tracer
