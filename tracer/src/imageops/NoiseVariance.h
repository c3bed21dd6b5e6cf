#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Estimates, from the noisy image itself, the variance of each pixel's
// demodulated luminance and stores it in level 0's ping planes and input
// variance. Uses level 0's
// pong planes as working space.
void estimateNoiseVariance(DenoiserScratch& scratch);

}  // namespace tracer::imageops
