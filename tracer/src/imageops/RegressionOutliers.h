#pragma once

#include "RegressionScratch.h"

namespace tracer::imageops {

// Rare light paths: a half's pixel brighter than a few times the other
// half's guide gives its excess up before the fit, where it would stamp the
// window's shape, and the excess of both halves (weighted by their shares of
// the samples, `shareA` for half A) is spread over the pixel's own surface in
// a much wider neighbourhood into scratch.excess. Needs the colour guides.
void takeOutliers(RegressionScratch& scratch, float shareA);

}  // namespace tracer::imageops
