#pragma once

#include "DenoiserScratch.h"

namespace tracer::imageops {

// Prepares a coarse level for a rebuild that keeps all of the finer level's
// detail, so that the rebuilt pixels of each coarse pixel's block average to
// its filtered value. The rebuild adds to each fine pixel the bilinearly
// interpolated change the coarse passes made (filtered less input); a
// block's mean of that interpolation is its own coarse pixel's change at 3/4
// per axis and its neighbours' at 1/8 each, so about a quarter of the noise
// the coarse passes removed stayed in the block means: blotches the size of
// the coarse pixels. Here the coarse input becomes filtered - B^-1 (filtered
// - input), B that block mean of the interpolation, solved exactly along
// columns, then rows (tridiagonal). A neighbour on another surface (normal
// or depth) stands in for the pixel itself, as the rebuild's weights nearly
// drop it, so nothing is sharpened across an edge. `solve` holds three
// planes of the level's size.
void compensateUpsampling(PyramidLevel& coarse, const FilterPlanes& filtered, std::array<Plane, 3>& solve);

}  // namespace tracer::imageops
