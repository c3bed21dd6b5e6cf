#pragma once

#include "DenoiserScratch.h"

#include <cmath>

namespace tracer::imageops {

// Whether the frame carries the frame buffer's two means that measure noise;
// they differ only from the third pass on.
inline bool hasMeasuredNoise(const FrameView& frame) {
    return frame.linearColor && frame.subsetColor && frame.subsetSampleCount > 0 &&
           frame.subsetSampleCount < frame.sampleCount;
}

// The mean of all n passes and that of a subset of m passes differ by the
// variance of the full mean times (n - m) / m, in expectation: the factor
// that turns the squared difference into that variance.
inline float subsetShare(const FrameView& frame) {
    return float(frame.subsetSampleCount) / float(frame.sampleCount - frame.subsetSampleCount);
}

// One pixel's measured variance relative to its squared luminance, from the
// luminance of its mean over all passes and how far that of the subset's
// differs from it: a single draw, unbiased.
inline float relativeMeasuredVariance(float mean, float difference, float share) {
    const float relative = difference / (std::fabs(mean) + 1e-20f);
    return share * relative * relative;
}

// Noise whose standard deviation stays below 0.3% of the pixel's luminance
// is invisible on any display; a run of such pixels needs no filtering.
constexpr float kNegligibleRelativeVariance = 1e-5f;

// True when every one of `count` pixels carries invisible noise.
inline bool negligibleNoise(const float* variance, const float* luminance, int count) {
    bool negligible = true;
    for (int p = 0; p < count; ++p) negligible &= variance[p] <= kNegligibleRelativeVariance * luminance[p] * luminance[p];
    return negligible;
}

// The variance of each pixel's demodulated luminance, stored in level 0's
// ping planes and input variance: measured from the frame buffer's two means
// where the frame carries them (as the outlier spreading left them in the
// scratch's relative noise), else estimated from the noisy image itself.
// Uses level 0's pong planes as working space.
void estimateNoiseVariance(const FrameView& frame, DenoiserScratch& scratch);

}  // namespace tracer::imageops
