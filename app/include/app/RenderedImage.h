// A finished frame as the window shows it: 8-bit red, green, blue, alpha per pixel, top row
// first, rows packed (width x 4 bytes). Made from the engine's published image, which is
// blue, green, red, alpha with the bottom row first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/RaytraceImpl.h"

struct RenderedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Copies the published image with its rows reversed; the caller holds Lock_ColorBuffer, and
// nothing else happens here so the rendering thread waits for one copy only. Empty (zero
// size) when nothing is published.
RenderedImage CopyPublishedImageFlipped(const PublishedImage& published);

// Blue, green, red, alpha becomes red, green, blue, alpha (and back).
void SwapRedAndBlue(RenderedImage& image);
