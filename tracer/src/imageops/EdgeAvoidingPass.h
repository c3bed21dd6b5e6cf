#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// How a tap's luminance difference from the centre weighs it.
enum class RangeWeights {
    // By its own difference only.
    PerTap,
    // By the larger of its own and that of the tap opposite it: two taps
    // either side of the centre weigh the same, so a ramp's mean stays where
    // it is. Weighed one by one, a pixel on a soft edge averages most with
    // the side it is nearer to and moves toward it; on a coarse level, whose
    // pixels cover 4 or 8 of the frame's, that breaks a soft shadow's edge
    // into steps of those pixels.
    Paired,
};

// One pass of the edge-avoiding a-trous wavelet filter over a pyramid level:
// a 3x3 B-spline kernel whose taps lie `step` pixels apart, each tap weighted
// down by how much its normal, depth and luminance differ from the centre's.
// Reads `in`, writes `out` (colour, luminance and the variance left after
// filtering). Runs of pixels whose noise is already invisible are copied.
void edgeAvoidingPass(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float sigmaScale,
                      RangeWeights rangeWeights);
// Row y of that pass alone (the rows step above and below it in `in` ready),
// for a loop over the rows that runs other steps beside it.
void edgeAvoidingPassRow(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float sigmaScale,
                         RangeWeights rangeWeights, int y);

}  // namespace tracer::imageops
