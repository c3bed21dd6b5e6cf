// The CPU side of a panorama drawn in layers: a reduced-size layer stretched back to the full
// size (or an empty panorama filled) row by row on all cores, so that the software rasteriser
// only draws and hands back the rows that need it.
#pragma once

namespace SilverLining {

// Rows [firstRow, lastRow) of a width-wide panorama of four floats a pixel, bottom row first,
// filled from a layer `reduction` times smaller across and up whose pixels each stand at the
// centre of the block they cover: bilinear, wrapping around the azimuth, clamped at the poles.
void StretchLayerRows(const float* layer, int layerWidth, int layerHeight, int reduction, float* panorama,
                      int width, int firstRow, int lastRow);

// Rows [firstRow, lastRow) of the panorama set to one colour.
void FillRows(const float (&rgba)[4], float* panorama, int width, int firstRow, int lastRow);

}  // namespace SilverLining
