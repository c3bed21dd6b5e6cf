#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// How one level is rebuilt from the coarser one.
struct RebuildOptions {
    // Interpolate toward the coarse pixels whose level is near the fine
    // pixel's own. Sharp shading edges stay sharp, but the choice falls on the
    // coarse grid: on a level whose pixels cover several of the frame's, a
    // soft shadow's edge turns into stairs.
    bool levelWeighted;
    // A fine pixel's detail d (what the coarse level cannot hold) loses the
    // share (detailNoiseShare * the level's input noise variance)^2 / (d^4 +
    // that square) of itself: noise-sized detail mostly goes, an edge stays.
    // The loss is scaled by how far the coarse interpolation stands for the
    // pixel (its coarse pixels matching its level where levelWeighted, else
    // lying on its surface). Zero keeps all detail.
    float detailNoiseShare;
    // Measure the detail against the noise the level's passes left in each
    // pixel (its filtered variance) instead of the noise of its input. The
    // detail is taken from the filtered level, whose noise is a fraction of
    // its input's: against the input's, real shading two to four pixels
    // across (a narrow face in shadow) went as if it were noise.
    bool detailAgainstFilteredNoise;
};

// Rebuilds `out` at the fine level from the coarse level's result: each fine
// pixel becomes the filtered coarse value, interpolated bilinearly among the
// coarse pixels at its depth (weighted toward those near its own level where
// the options say so), plus its own detail against the unfiltered coarse
// value, shrunk as the options say. Where no coarse pixel lies at its depth
// (a thin object before a distant background), the fine pixel keeps its own
// value, so nothing bleeds across a silhouette. Where the options weigh
// levels (the frame's rebuild), `unmatched` (of the fine level's size) gets
// the share of each fine pixel that its coarse pixels did not stand for
// (UnmatchedPixels.h), within the work regions.
void addCoarseCorrection(const PyramidLevel& coarse, const FilterPlanes& filtered, const PyramidLevel& fine,
                         FilterPlanes& out, RebuildOptions options, Plane* unmatched = nullptr);
// The same over the fine rows [first, last) alone, for a loop that runs other
// steps on the rows beside it.
void addCoarseCorrectionRows(const PyramidLevel& coarse, const FilterPlanes& filtered, const PyramidLevel& fine,
                             FilterPlanes& out, RebuildOptions options, Plane* unmatched, int first, int last);

}  // namespace tracer::imageops
