#pragma once

#include "DenoiserScratch.h"

#include <functional>

namespace tracer::imageops {

// Beside an object's outline or a crease, the frame's rebuild interpolates a
// pixel from coarse pixels of which some stand for the other surface (a 2 x 2
// block over an outline stands for the nearer surface, one over a crease for
// the face most of its pixels show). Those on its own surface are then the
// ones over the edge, which hold fewer of its samples, or none: along a
// room's wall-floor and wall-wall lines a dotted line of light and dark, often
// coloured, dashes. Such a pixel is averaged along the line of its own surface
// that runs beside the edge (its pixels lie as far from the edge and share its
// shading), weighted by visibility and by luminance against the noise left in
// it, in the proportion of its coarse pixels on the other surface (`unmatched`,
// written by the frame's rebuild).
//
// Reads `rebuilt` (the frame's rebuilt planes) over kUnmatchedPixelsReach
// rows around the rows [first, last) and writes the new colour of those
// pixels into `patched` alone, so that other rows may be worked at the same
// time. For each row within its work region, `rowFn(y, planes, begin, end)`
// is called first with `rebuilt` over the whole region and then with
// `patched` over each run of pixels that changed.
constexpr int kUnmatchedPixelsReach = 6;
using RowRunFn = std::function<void(int y, const RgbPlanes& planes, int begin, int end)>;
void filterUnmatchedPixels(const PyramidLevel& frame, const FilterPlanes& rebuilt, const Plane& unmatched,
                           RgbPlanes& patched, int first, int last, const RowRunFn& rowFn);

// The same line filter on the first coarse level, in full, for its pixels
// beside the other surface whose 2 x 2 blocks of `frame` hold two surfaces
// (an outline or a crease runs through them). Such a pixel averages the
// pixels of its block on its surface alone, half of them or fewer, and its
// level's passes find its neighbours on one side only: it kept more noise
// than its surface further in, and the frame's rebuild copied that into the
// frame's first row beside the edge as dashes 3 to 6 pixels long. Reads `in`
// (the level's rebuilt result) over kUnmatchedPixelsReach rows around the
// rows [first, last) and writes those rows' colour and luminance into `out`
// (its other pixels copied; not its variance).
void filterCoarseEdgePixels(const PyramidLevel& frame, const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int first,
                            int last);

}  // namespace tracer::imageops
