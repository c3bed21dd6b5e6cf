// The pixel size an image file claims, read from its header without decoding its pixels, so
// that a small file claiming an enormous image is refused before anything is allocated for it.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

struct ImageExtent {
  uint64_t width = 0;
  uint64_t height = 0;
  bool operator==(const ImageExtent&) const = default;
};

// FreeImage reads the header alone for most formats; for GIF, DDS, JPEG 2000 (codestream and
// JP2), SGI and WBMP, which it cannot, the header is read here. None for a format whose size
// only decoding tells, or a file FreeImage does not recognise; {0, 0} for a header that cannot
// be read (decoding such a file fails too). Each side is below 2^32.
std::optional<ImageExtent> ImageSizeFromHeader(const char* path);

}  // namespace engine
