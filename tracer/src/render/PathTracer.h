// The tile kernel of the path tracer: camera rays for a tile in 4x4 packets, traced with
// Embree's 16-wide packet calls bounce by bounce over a structure-of-arrays path state, with
// next-event estimation, multiple importance sampling and Russian roulette.
#pragma once

#include "fb/FrameBuffer.h"
#include "render/FrameContext.h"

namespace tracer {

// Renders one sample per pixel of the tile into the frame buffer. Uses per-thread scratch
// memory; nothing is allocated per ray.
void renderTile(const FrameContext& frame, FrameBuffer& fb, int tileX, int tileY, int frameIndex);

}  // namespace tracer
