#pragma once

#include "DenoiserScratch.h"
#include "ToneCurve.h"

namespace tracer::imageops {

// Fills scratch.guides from the frame's normal and depth channels and
// scratch.ping with the colour, taken into `domain` and divided by albedo
// (variance is left for the noise estimate).
void buildFeatureGuides(const FrameView& frame, const LinearDomain& domain, DenoiserScratch& scratch);

}  // namespace tracer::imageops
