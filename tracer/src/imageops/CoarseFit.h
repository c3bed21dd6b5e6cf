#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// The coarsest level's result refitted over a wide window: each pixel becomes
// the value at its own place of a weighted least-squares fit of the level's
// input colour (`level.coarseInput`, before its passes) as an affine function
// of screen offset, 7 x 7 coarse pixels (56 x 56 of the frame's) around it.
// Taps are weighted by surface (normal, depth), direct-light visibility, and
// how far the passes' luminance at the tap lies from what a narrow first fit
// of it predicts there: a smooth shading gradient (a wall's falloff) counts as
// no difference and is averaged along, where a weighted mean has to stop at
// it. Where the colour does not follow a plane within the window (the fit's
// weighted residual large against the taps' noise: a corner's darkening, a
// highlight), the pixel keeps the passes' result in proportion.
// Reads `filtered` (the level's passes' result), writes `out`, which it
// answers; `scratch` holds planes of at least the level's size.
FilterPlanes& fitCoarseLevel(const PyramidLevel& level, const FilterPlanes& filtered, FilterPlanes& out,
                             CoarseFitScratch& scratch);

}  // namespace tracer::imageops
