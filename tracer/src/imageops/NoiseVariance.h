#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// The variance of each pixel's demodulated luminance, stored in level 0's
// ping planes and input variance: measured from the frame buffer's two means
// where the frame carries them, else estimated from the noisy image itself.
// Uses level 0's pong planes as working space.
void estimateNoiseVariance(const FrameView& frame, DenoiserScratch& scratch);

}  // namespace tracer::imageops
