#pragma once

#include "RegressionScratch.h"

namespace tracer::imageops {

// A square window around each pixel, sampled every `stride` pixels: pixels a
// step apart then use disjoint taps, so the noise they keep is fine-grained
// and averages out over any block of pixels.
struct RegressionWindow {
    int radius;
    int stride;
    // Weigh each half's taps also by the other half's colour guide (the
    // guide planes must be filled).
    bool colourGuided;
};

// Fits each half's RGB around every pixel, by least squares weighted by
// surface agreement (and colour guides), as a first-order function of screen
// offset and normal; writes the fitted values at the pixels to scratch.fits.
void fitLocalRegression(RegressionScratch& scratch, RegressionWindow window);

}  // namespace tracer::imageops
