#pragma once

#include "RegressionScratch.h"

namespace tracer::imageops {

// Fills the surface guides from the frame's normal and depth channels and the
// halves from its colour: the frame buffer's mean of all passes and of the
// odd ones where it has them (the other half is what remains of the mean),
// otherwise the colour alone taken back into the linear domain for both.
// Colour is divided by albedo, so that texture survives the fit.
void fillRegressionInputs(const FrameView& frame, RegressionScratch& scratch);

// The colour guides from the halves' current fits: each half's fitted
// luminance and the local variance of such a fit (from how far the two
// halves' fits differ).
void buildColourGuides(RegressionScratch& scratch);

}  // namespace tracer::imageops
