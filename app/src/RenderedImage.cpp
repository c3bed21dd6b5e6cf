#include "app/RenderedImage.h"

RenderedImage CopyPublishedImage(const engine::PublishedImage& published) {
  RenderedImage image;
  if (!published.pixels || published.width == 0 || published.height == 0) return image;
  image.width = published.width;
  image.height = published.height;
  image.resetSerial = published.resetSerial;
  image.pixels.assign(published.pixels, published.pixels + size_t{published.width} * published.height * 4);
  return image;
}
