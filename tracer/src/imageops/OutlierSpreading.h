#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Takes the energy of isolated outliers (fireflies: a rare path that found a
// bright light through a caustic) out of their pixels and spreads it over the
// surface around them, so that the image keeps its brightness while no single
// pixel blazes. A pixel is an outlier when its luminance exceeds a multiple
// of the second-brightest of its eight neighbours (two adjacent bright pixels
// still count); the multiple grows with the sample count, so that a real
// small highlight, consistent over many samples, is left alone in the end.
// Where the frame buffer measures each pixel's noise, a pixel keeps what its
// passes agree on: fine converged detail is no outlier, however it contrasts.
// Clusters of such pixels, judged one level up (ClusterOutliers.h), give
// their excess too.
//
// Works on level 0's ping planes (guides of every level must be built).
void spreadOutliers(const FrameView& frame, DenoiserScratch& scratch);

}  // namespace tracer::imageops
