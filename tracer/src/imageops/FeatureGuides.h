#pragma once

#include "DenoiserScratch.h"
#include "ToneCurve.h"

namespace tracer::imageops {

// Fills level 0's guides from the frame's normal and depth channels, its work
// regions (the pixels near a surface), and within them its ping planes with
// the colour, taken into `domain` and divided by albedo (variance is left for
// the noise estimate); and level 1's guides from level 0's (its depth slopes
// are left for downsampleCoarseGuides).
void buildFeatureGuides(const FrameView& frame, const LinearDomain& domain, DenoiserScratch& scratch);

// The per-pixel depth slopes of a level from its depth plane.
void computeDepthSlopes(PyramidLevel& level);
// The same for row y alone, from the depths of rows y - 1 to y + 1.
void computeDepthSlopes(PyramidLevel& level, int y);

}  // namespace tracer::imageops
