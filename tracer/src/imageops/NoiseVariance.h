#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Estimates, from the noisy image itself, the variance of each pixel's
// demodulated luminance and stores it in scratch.ping[].variance. Uses
// scratch.pong as working space.
void estimateNoiseVariance(DenoiserScratch& scratch);

}  // namespace tracer::imageops
