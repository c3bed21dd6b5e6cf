#pragma once

#include "DenoiserScratch.h"

#include <array>

namespace tracer::imageops {

// Guides of `coarse` from those of `fine`: each coarse pixel averages a 2 x 2
// block, normals and the depths of its surfaces; a block across an outline or
// a crease averages the nearest surface's pixels of one face alone (the face
// most of them show), and so does its colour (downsampleColour).
// The fine level's depth slopes must be known; the coarse level's are
// computed here.
void downsampleGuides(const PyramidLevel& fine, PyramidLevel& coarse);

// Every coarser level's guides and depth slopes from level 0's (slopes
// included): each level's slopes are computed in the loop that downsamples
// it to the next, one loop per level where there were two.
void downsamplePyramidGuides(std::array<PyramidLevel, kPyramidLevels>& levels);

// coarse.ping (and coarse.coarseInput) from the 2 x 2 block averages of `in`;
// their variance is that of the block averages of the fine level's input,
// whose noise is independent from pixel to pixel.
void downsampleColour(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse);
// Coarse row cy of that alone (the fine rows 2 cy and 2 cy + 1 of `in` ready).
void downsampleColourRow(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse, int cy);

}  // namespace tracer::imageops
