// ospPick: the first surface under a normalised image position.
#pragma once

#include "camera/Camera.h"
#include "scene/World.h"

namespace tracer {

// x from the left edge, y from the bottom edge, both 0..1. The instance and model handles are
// borrowed: they stay valid while the world holds them, and the caller does not release them.
OSPPickResult pick(const CameraObject* camera, const World* world, float x, float y);

}  // namespace tracer
