// The "perspective" camera: "position", "direction", "up", "aspect", "fovy" (vertical, degrees),
// thin-lens depth of field with "apertureRadius" and "focusDistance".
#pragma once

#include "camera/Camera.h"

namespace tracer {

std::shared_ptr<const Camera> makePerspectiveCamera(const Params& params);

}  // namespace tracer
