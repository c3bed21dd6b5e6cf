#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Fills scratch.guides from the frame's normal and depth channels and
// scratch.ping with the albedo-demodulated colour (variance left at zero).
void buildFeatureGuides(const FrameView& frame, DenoiserScratch& scratch);

}  // namespace tracer::imageops
