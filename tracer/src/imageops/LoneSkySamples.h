#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Pixels that show no surface (the sky, a light seen directly) carry their
// own colour as albedo, so the denoiser's demodulated colour is flat there and
// neither its filter nor the outlier spreading can see their noise. Their
// only noise is the outline of a light: a camera sample in the pixel filter's
// tail that catches the light brings 1/n of its radiance, many times the
// sky's, into a pixel whose share of the light is a fraction of a sample.
// Such a pixel's two halves of the passes disagree: one caught the light, the
// other saw the sky. Where the brighter half is more than five times the
// dimmer one and the pixel lies beyond the light's anti-aliased outline (its
// brightest axis neighbour covers under 15% of the light in its 5 x 5
// window), the pixel keeps the dimmer half's colour and its light goes back
// into the light: spread over the window's pixels without a surface, weighted
// by their level (the frame keeps its energy). Where the halves agree (a
// sample in each, by chance), a pixel past the outline's middle keeps at most
// the coverage the pixel filter lets reach one step beyond its brightest axis
// neighbour (OutlineCoverage.h), if what it holds beyond that is within its
// count's noise; the rest goes back likewise. Nearer outline pixels are left
// as they are: there a lone sample is often the pixel's true share.
//
// Runs on the denoised frame (its colour in the frame's own domain), after
// every other step; needs the frame buffer's two means and level 0's guides.
void spreadLoneSkySamples(FrameView& frame, DenoiserScratch& scratch);

}  // namespace tracer::imageops
