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

// Coarse row cy of downsampleGuides without the coarse level's slopes (the
// fine rows 2 cy and 2 cy + 1 ready, slopes included), for a loop over the
// rows that runs other steps beside it.
void downsampleGuidesRow(const PyramidLevel& fine, PyramidLevel& coarse, int cy);

// The guides of levels 2 and up from level 1's (which the frame's guides
// fill, buildFeatureGuides) and the depth slopes of levels 1 and up: each
// level's slopes are computed in the loop that downsamples it to the next,
// one loop per level where there were two.
void downsampleCoarseGuides(std::array<PyramidLevel, kPyramidLevels>& levels);

// coarse.ping (and coarse.coarseInput) from the 2 x 2 block averages of `in`;
// their variance is that of the block averages of the fine level's input,
// whose noise is independent from pixel to pixel.
void downsampleColour(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse);
// Coarse row cy of that alone (the fine rows 2 cy and 2 cy + 1 of `in` ready).
void downsampleColourRow(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse, int cy);

}  // namespace tracer::imageops
