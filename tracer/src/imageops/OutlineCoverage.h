#pragma once

namespace tracer::imageops {

// How far a light's anti-aliased outline can reach under the widest pixel
// filter, a Gaussian of half a pixel cut at three deviations: a straight
// outline at signed distance d beyond a pixel's centre covers Phi(-d / sigma)
// of the pixel. A pixel one axis step farther from the light than its
// neighbour lies at least 1/sqrt(2) pixel farther along the outline's normal
// (the step is diagonal to the outline at worst), so it can be covered by at
// most this much, given the neighbour's coverage (both in [0, 1]). A curved
// outline bulging toward the light (a disc seen from outside) falls off faster
// still.
float coverageOneStepOut(float neighbourCoverage);

// Whether `samples` camera samples that caught a light in a pixel whose
// expected count is at most `boundSamples` may be the count's own noise: the
// excess lies within three standard deviations of a Poisson count. A feature
// the outline's geometry does not explain (a thin light the bound misjudges)
// gathers samples as they grow and soon exceeds that; a chance count does not.
bool withinCountNoise(float samples, float boundSamples);

}  // namespace tracer::imageops
