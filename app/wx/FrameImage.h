// Where a frame leaves the core for wx: the one conversion from the frame's own channel and row
// order into what wx draws (packed red, green, blue, top row first; the alpha is always opaque
// and dropped).
#pragma once

#include <wx/image.h>

#include "app/RenderedImage.h"

// Not Ok for an empty frame or one whose pixels fall short of its size.
wxImage ToWxImage(const RenderedImage& frame);
