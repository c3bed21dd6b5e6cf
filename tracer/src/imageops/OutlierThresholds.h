#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// The rule that tells an outlier from detail, on the frame or on a coarser
// level: a pixel brighter than a multiple of its second-brightest neighbour,
// or of the fourth-brightest of the 24 others in its 5 x 5 window (a line or
// an edge has more bright ones there, a cluster of two or three fewer), is an
// outlier above that level, unless the frame buffer's measured noise says its
// passes agree on it.

// The multiple: 1.25 up to 64 samples, growing with the square root of the
// sample count beyond, so that a real small highlight, consistent over many
// samples, is left alone in the end.
float outlierFactor(int sampleCount);

// Each pixel's measured noise as the frame buffer's two means give it (the
// squared difference of their luminances, scaled to the variance of the full
// mean) and its squared luminance, and both summed over the row's window.
struct MeasuredSquares {
    Plane &difference, &level, &rowDifferences, &rowLevels;
};

// Sums over the row's window of two pixels either side (clipped at the ends).
void windowRowSums(const float* in, float* out, int w);

// Each pixel's threshold on row y, for x in [begin, end): `factor` times the
// smaller of its second-brightest neighbour and its cluster reference.
void outlierThresholds(const Plane& luminance, int y, int w, int h, int begin, int end, float factor, float* threshold);

// Raises each threshold of row y (x in [begin, end)) to the pixel's luminance
// less three standard deviations of its measured noise: relative, the larger
// of its own and its 5 x 5 neighbours' pooled (the pixel left out).
void raiseToMeasuredNoise(const MeasuredSquares& squares, const float* filterLuminance, int y, int w, int h, int begin,
                          int end, float* threshold);

}  // namespace tracer::imageops
