#include "app/RenderedImage.h"

#include <cstring>
#include <utility>

RenderedImage CopyPublishedImageFlipped(const PublishedImage& published) {
  RenderedImage image;
  if (!published.pixels || published.width == 0 || published.height == 0) return image;
  image.width = published.width;
  image.height = published.height;
  const size_t rowBytes = size_t{published.width} * 4;
  image.rgba.resize(rowBytes * published.height);
  for (uint32_t row = 0; row < published.height; ++row)
    std::memcpy(&image.rgba[(published.height - 1 - row) * rowBytes], published.pixels + row * rowBytes, rowBytes);
  return image;
}

void SwapRedAndBlue(RenderedImage& image) {
  for (size_t pixel = 0; pixel + 3 < image.rgba.size(); pixel += 4) std::swap(image.rgba[pixel], image.rgba[pixel + 2]);
}
