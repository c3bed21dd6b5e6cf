#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Clusters of outliers. At a few samples rare bright paths land side by side
// by chance often enough that groups of four to six bright pixels stand on a
// noisy surface (a wall lit by the lamp's bright patch on the ceiling, a box
// whose dark albedo divides its light's noise up): each has bright
// neighbours, so none is an outlier in its own window, and the filter kept
// the group as a speck. One level up, where each pixel is the mean of 2 x 2
// of the frame's, the group shrinks to one to four pixels among means of
// half the noise, and the frame's rule (OutlierThresholds.h, with the blocks'
// measured noise pooled likewise) judges it; lines and edges stay lines and
// edges there, and what the passes agree on where the surface is converged
// stays. Around a block above its threshold, the frame's pixels keep at most
// the larger of their block's threshold and what their own measured noise
// keeps; the rest goes to `scratch.excess` (spread like the single outliers').
// Blocks where the direct light that arrives changes (the visibility guide:
// a sun patch's edge or corner, a penumbra) are explained by their guides
// and keep all.
//
// Works on level 0's ping planes after the single outliers went, with the
// frame's measured squares and judged luminance as the single outliers'
// rule left them in level 0's pong planes, where the frame buffer measures
// noise; marks the rows it took from in `scratch.rowsWithExcess` and answers
// whether it took any.
bool takeOutClusterExcess(const FrameView& frame, DenoiserScratch& scratch, float factor);

}  // namespace tracer::imageops
