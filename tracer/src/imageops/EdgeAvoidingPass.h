#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// One pass of the edge-avoiding a-trous wavelet filter over a pyramid level:
// a 3x3 B-spline kernel whose taps lie `step` pixels apart, each tap weighted
// down by how much its normal, depth and luminance differ from the centre's.
// Reads `in`, writes `out` (colour, luminance and the variance left after
// filtering). Runs of pixels whose noise is already invisible are copied.
void edgeAvoidingPass(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float sigmaScale);

}  // namespace tracer::imageops
