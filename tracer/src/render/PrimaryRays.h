// The kernel of "primaryOnly" frames: camera rays only, shaded by base colour times the cosine
// to the viewer. Kept apart from the path kernel so that these frames set up no path state.
#pragma once

#include "fb/FrameBuffer.h"
#include "render/FrameContext.h"

namespace tracer {

// Renders one sample per pixel of the tile into the frame buffer; allocates nothing.
void renderPrimaryTile(const FrameContext& frame, FrameBuffer& fb, int tileX, int tileY,
                       int frameIndex);

}  // namespace tracer
