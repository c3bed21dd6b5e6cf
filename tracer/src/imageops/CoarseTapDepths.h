#pragma once

#include "GuideWeights.h"

#include <cmath>

namespace tracer::imageops {

// How far each of the four coarse pixels a fine pixel is rebuilt from lies
// off the fine pixel's surface in depth: its depth difference less what the
// surface's own slope accounts for between the two places. Taken whole, the
// difference counted the slope against the taps 1.5 fine pixels away three
// times as much as against the nearer ones 0.5 away: on a surface seen at an
// angle (a wall, the floor) the farther taps lost weight, the 3/4 - 1/4
// interpolation leaned toward the nearer coarse pixel, and the coarse
// levels' pixels showed through the noise they left as a faint grid (on the
// demo room's back wall, the frame's gradients between the two level-2
// pixels of each 8 x 8 block 12% above the rest).
//
// The slope comes from the taps themselves: per axis, the smaller of the two
// differences across the 2 x 2 taps (one tap on another surface spoils only
// one of them). A difference larger than the fine pixel's own slope allows
// over a coarse pixel (two fine ones, at the tolerance the depth weights
// use) is a step, an outline or a crease, not a slope, and that axis
// compares depths as they are. A sky pixel (slope 0) compares them all as
// they are. `planeShare` (0 to 1) scales how much of the slope is left out.
struct TapDepthResiduals {
    float nearOwn, nearSide, farOwn, farSide;
};

// `nearOwn` .. `farSide`: the taps' depths, on the nearer coarse row and the
// farther one, in the fine pixel's own coarse column and the one beside it;
// `depth` and `slope` (per fine pixel) the fine pixel's. Inlined into the
// rebuild's loops, branch-free so that they vectorise.
[[gnu::always_inline]] inline TapDepthResiduals tapDepthResiduals(float depth, float slope, float nearOwn, float nearSide,
                                                                   float farOwn, float farSide, float planeShare) {
    const float limit = kDepthSlopeTolerance * 2.f * slope;
    auto slopeAlong = [limit](float a, float b) __attribute__((always_inline)) {
        const float lesser = std::fabs(a) <= std::fabs(b) ? a : b;
        return std::fabs(lesser) <= limit ? lesser : 0.f;
    };
    // Depth change per coarse pixel toward the side column and toward the farther row.
    const float across = planeShare * slopeAlong(nearSide - nearOwn, farSide - farOwn);
    const float down = planeShare * slopeAlong(farOwn - nearOwn, farSide - nearSide);
    // The fine pixel sits a quarter of a coarse pixel from its own column and
    // row, three quarters from the others, on their far side.
    return {nearOwn - depth + 0.25f * (across + down), nearSide - depth - 0.75f * across + 0.25f * down,
            farOwn - depth + 0.25f * across - 0.75f * down, farSide - depth - 0.75f * (across + down)};
}

}  // namespace tracer::imageops
