#pragma once

// How much two pixels' guides say they show the same surface. Written without
// calls or branches so that the filter loops around them vectorise.

#include "DenoiserScratch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tracer::imageops {

// exp(-x) for x >= 0 to about 1e-3 relative: the weights need no more, and
// std::exp would dominate the whole filter.
inline float expNegative(float x) {
    // Clamped in the integer domain, where the order of non-negative floats is
    // the order of their bits: float comparisons would keep the loop scalar.
    const std::int32_t clamped = std::min(std::bit_cast<std::int32_t>(x), std::bit_cast<std::int32_t>(87.f));
    // 2^(-x log2 e), shifted by the exponent bias so that truncation is floor.
    const float t = 127.f - std::bit_cast<float>(clamped) * 1.44269504f;
    const int biased = int(t);
    const float f = t - float(biased);
    const float fraction = 1.f + f * (0.6931472f + f * (0.2402265f + f * (0.0555041f + f * 0.0096181f)));
    return fraction * std::bit_cast<float>(std::uint32_t(biased) << 23);
}

// max and min spelled with fabs: float comparisons would keep the loops
// around them scalar.
inline float larger(float a, float b) { return 0.5f * (a + b + std::fabs(a - b)); }
inline float smaller(float a, float b) { return 0.5f * (a + b - std::fabs(a - b)); }

// Agreement of the average normals of pixels p and q: their dot product over
// the smaller squared length, so that a pixel straddling a crease (its average
// normal shorter than one) fully matches the faces it is mixed from, while
// two pure faces compare by the cosine between them. The weight is that
// agreement to the 128th power: 0.6 across a 5 degree crease, 0.14 across 10
// degrees, nothing across 20. Spelled out as squarings because a loop here
// keeps the caller from vectorising.
inline float normalWeight(float dot, float inverseLength2P, float inverseLength2Q) {
    // min and max spelled with fabs: float comparisons would keep the caller's loop scalar.
    const float larger = 0.5f * (inverseLength2P + inverseLength2Q + std::fabs(inverseLength2P - inverseLength2Q));
    const float agreement = dot * larger;
    float w = 0.5f * (agreement + 1.f - std::fabs(agreement - 1.f));  // at most 1
    w = 0.5f * (w + std::fabs(w));                                    // at least 0
    w *= w, w *= w, w *= w, w *= w, w *= w, w *= w, w *= w;
    return w;
}

// Depth may differ by this many times the surface's own slope per pixel of
// tap distance (plus a small share of the depth itself) before a tap fades.
constexpr float kDepthSlopeTolerance = 1.5f;
constexpr float kDepthRelativeTolerance = 0.005f;

// 1 / the depth difference that costs a tap `distance` pixels from p the
// weight exp(-1).
inline float inverseDepthTolerance(float depth, float depthSlope, float distance) {
    return 1.f / (kDepthSlopeTolerance * depthSlope * distance + kDepthRelativeTolerance * std::fabs(depth) + 1e-6f);
}
inline float inverseDepthTolerance(const GuidePlanes& g, std::size_t p, float distance) {
    return inverseDepthTolerance(g.depth[p], g.depthSlope[p], distance);
}

// Whether a pixel at `depth` (slope `depthSlope`) lies on the surface at
// `surfaceDepth`: within what a surface of the pixel's own slope spans over
// one coarse pixel (two fine ones), as the rebuild compares them. Spelled
// without branches, so that the loops around it vectorise.
inline bool onSurface(float depth, float depthSlope, float surfaceDepth) {
    const float tolerance = kDepthSlopeTolerance * depthSlope * 2.f + kDepthRelativeTolerance * surfaceDepth;
    return (depth >= 0.f) & (std::fabs(depth - surfaceDepth) <= tolerance);
}

// The penalty of two pixels whose direct-light visibility guides are vp and
// vq: their difference against both pixels' noise (`noise` is the level's
// visibilityNoise; a mean of n values within [0, 1] whose mean is v varies by
// at most v (1 - v) / n), plus a floor for pixels fully lit or fully in
// shadow, which carry no noise. A difference of one standard deviation keeps
// weight exp(-1/2) (at 2.5, as luminance is weighed, the scenes gained half
// as much). Without the channel (0 everywhere) the penalty is 0.
constexpr float kVisibilitySigma = 1.f;
constexpr float kVisibilityFloor = 0.05f;
// v (1 - v): at most the variance of one sample within [0, 1] whose mean is v.
inline float visibilitySpread(float v) { return v * (1.f - v); }
// visibilityPenalty with vp's visibilitySpread given, for a loop that compares
// one pixel with several taps (the same bits as computing it each time).
// Two pixels of different levels (a frame pixel against a coarse pixel,
// whose mean covers more samples) each bring their own level's noise.
inline float visibilityPenalty(float vp, float spreadP, float noiseP, float vq, float noiseQ) {
    const float dv = vq - vp;
    const float variance = spreadP * noiseP + visibilitySpread(vq) * noiseQ;
    return dv * dv / (2.f * kVisibilitySigma * kVisibilitySigma * variance + kVisibilityFloor * kVisibilityFloor);
}
inline float visibilityPenalty(float vp, float spreadP, float vq, float noise) {
    return visibilityPenalty(vp, spreadP, noise, vq, noise);
}
inline float visibilityPenalty(float vp, float vq, float noise) {
    return visibilityPenalty(vp, visibilitySpread(vp), vq, noise);
}

}  // namespace tracer::imageops
