// A finished frame as the window shows it, copied once from the engine's published image:
// 8-bit channels, four per pixel, rows packed (width x 4 bytes), in the channel and row order
// it carries. The engine publishes blue, green, red, alpha with the bottom row first; whatever
// a toolkit or an image file needs is made from it once, where the frame leaves the core.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/RaytraceImpl.h"
#include "platform/ImageFile.h"

struct RenderedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  platform::ChannelOrder channels = platform::ChannelOrder::BGRA;
  platform::RowOrder rows = platform::RowOrder::BottomFirst;
  std::vector<uint8_t> pixels;

  bool empty() const { return pixels.empty(); }
  // A view of the pixels for writers that honour both orders (image files, toolkits).
  platform::PixelBuffer buffer() const { return {pixels.data(), width, height, channels, rows}; }
  // The engine's last applied reset request when this image's accumulation began.
  uint32_t resetSerial = 0;
  // Shown again by the window after a tone change, not published anew by the engine: the
  // image is as far as the rendering had come, whatever the frame's done flag says.
  bool redrawn = false;
};

// Copies the published image as it stands; the caller holds Lock_ColorBuffer, and nothing
// else happens here so the rendering thread waits for one copy only. Empty (zero size) when
// nothing is published.
RenderedImage CopyPublishedImage(const engine::PublishedImage& published);
