/*
 * Turns a rendered frame into a wxImage: each pixel's red, green and blue are copied into a new
 * buffer, red and blue swap places for BGRA, rows stored bottom first are flipped, and alpha is
 * dropped.
 */
#include "FrameImage.h"

#include <cstdlib>

wxImage ToWxImage(const RenderedImage& frame) {
  const size_t pixels = size_t{frame.width} * frame.height;
  // An empty frame, or one with fewer than width × height × 4 bytes, gives a default wxImage.
  if (pixels == 0 || frame.pixels.size() < pixels * 4) return {};
  // wxImage takes over a malloc'ed block and frees it itself.
  auto* rgb = static_cast<unsigned char*>(std::malloc(pixels * 3));
  if (!rgb) return {};
  const bool bgra = frame.channels == platform::ChannelOrder::BGRA;
  const size_t red = bgra ? 2 : 0;
  const size_t blue = bgra ? 0 : 2;
  for (uint32_t row = 0; row < frame.height; ++row) {
    // For a bottom-first frame 480 rows high, output row 0 reads source row 479.
    const uint32_t sourceRow = frame.rows == platform::RowOrder::BottomFirst ? frame.height - 1 - row : row;
    const uint8_t* in = frame.pixels.data() + size_t{sourceRow} * frame.width * 4;
    unsigned char* out = rgb + size_t{row} * frame.width * 3;
    for (uint32_t x = 0; x < frame.width; ++x, in += 4, out += 3) {
      out[0] = in[red];
      out[1] = in[1];
      out[2] = in[blue];
    }
  }
  return wxImage(static_cast<int>(frame.width), static_cast<int>(frame.height), rgb);
}
