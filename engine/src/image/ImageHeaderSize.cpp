#include "engine/ImageHeaderSize.h"

#include <FreeImage.h>

#include <algorithm>
#include <fstream>

namespace engine {
namespace {

// Big- or little-endian fields read in sequence; any read past the end leaves `ok` false.
class HeaderReader {
 public:
  explicit HeaderReader(const char* path) : in_(path, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(in_); }
  uint8_t u8() { return static_cast<uint8_t>(in_.get()); }
  uint64_t le(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(u8()) << (8 * i);
    return value;
  }
  uint64_t be(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | u8();
    return value;
  }
  void skip(uint64_t bytes) { in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur); }
  uint64_t position() { return static_cast<uint64_t>(in_.tellg()); }
  void seek(uint64_t position) { in_.seekg(static_cast<std::streamoff>(position)); }

 private:
  std::ifstream in_;
};

// Sides beyond 32 bits (WBMP's integers allow them) are as good as infinite, and kept below
// 2^32 so that their product cannot overflow.
std::optional<ImageExtent> answer(HeaderReader& in, uint64_t width, uint64_t height) {
  if (!in.ok()) return ImageExtent{};
  constexpr uint64_t kLargest = UINT32_MAX;
  return ImageExtent{std::min(width, kLargest), std::min(height, kLargest)};
}

// The first image's descriptor, after the global colour table and any extensions: FreeImage
// decodes that image at its own size, whatever the logical screen says.
std::optional<ImageExtent> gifSize(HeaderReader& in) {
  in.skip(10);  // signature, logical screen width and height
  const uint8_t flags = in.u8();
  in.skip(2);
  if (flags & 0x80) in.skip(3u << ((flags & 7) + 1));
  while (in.ok()) {
    const uint8_t block = in.u8();
    if (block == 0x2C) {
      in.skip(4);  // left, top
      const uint64_t width = in.le(2);
      return answer(in, width, in.le(2));
    }
    if (block != 0x21) break;
    in.skip(1);  // the extension's label, then its sub-blocks up to an empty one
    for (uint8_t size = in.u8(); in.ok() && size != 0; size = in.u8()) in.skip(size);
  }
  return ImageExtent{};
}

std::optional<ImageExtent> ddsSize(HeaderReader& in) {
  in.skip(12);  // magic, header size, flags
  const uint64_t height = in.le(4);
  return answer(in, in.le(4), height);
}

// The SIZ segment follows the start of the codestream: the reference grid's size, from which
// the image's offset is taken off.
std::optional<ImageExtent> codestreamSize(HeaderReader& in) {
  if (in.be(2) != 0xFF4F || in.be(2) != 0xFF51) return ImageExtent{};
  in.skip(4);  // segment length, capabilities
  const uint64_t gridWidth = in.be(4), gridHeight = in.be(4);
  const uint64_t left = in.be(4), top = in.be(4);
  if (left > gridWidth || top > gridHeight) return ImageExtent{};
  return answer(in, gridWidth - left, gridHeight - top);
}

// Boxes from `in`'s position to `end`: the image header box inside the header super box.
std::optional<ImageExtent> jp2Size(HeaderReader& in, uint64_t end) {
  while (in.ok() && in.position() + 8 <= end) {
    const uint64_t start = in.position();
    uint64_t length = in.be(4);
    const uint64_t type = in.be(4);
    uint64_t header = 8;
    if (length == 1) {
      length = in.be(8);
      header = 16;
    } else if (length == 0) {
      length = end - start;
    }
    if (length < header || !in.ok()) break;
    if (type == 0x6A703268) return jp2Size(in, start + length);  // "jp2h"
    if (type == 0x69686472) {                                      // "ihdr"
      const uint64_t height = in.be(4);
      return answer(in, in.be(4), height);
    }
    in.seek(start + length);
  }
  return ImageExtent{};
}

std::optional<ImageExtent> sgiSize(HeaderReader& in) {
  in.skip(6);  // magic, storage, bytes per channel, dimension
  const uint64_t width = in.be(2);
  return answer(in, width, in.be(2));
}

// WBMP's integers: seven bits a byte, most significant first, the top bit set on all but the last.
uint64_t wbmpInteger(HeaderReader& in) {
  uint64_t value = 0;
  for (int i = 0; i < 5 && in.ok(); ++i) {
    const uint8_t byte = in.u8();
    value = (value << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return value;
  }
  return 0;
}

std::optional<ImageExtent> wbmpSize(HeaderReader& in) {
  wbmpInteger(in);  // type
  // Extension headers follow a fixed header with its top bit set, each byte flagging the next.
  for (uint8_t fixed = in.u8(); in.ok() && (fixed & 0x80); fixed = in.u8()) {}
  const uint64_t width = wbmpInteger(in);
  return answer(in, width, wbmpInteger(in));
}

std::optional<ImageExtent> freeImageHeaderSize(FREE_IMAGE_FORMAT format, const char* path) {
  FIBITMAP* header = FreeImage_Load(format, path, FIF_LOAD_NOPIXELS);
  if (!header) return ImageExtent{};
  const ImageExtent size{FreeImage_GetWidth(header), FreeImage_GetHeight(header)};
  FreeImage_Unload(header);
  return size;
}

}  // namespace

std::optional<ImageExtent> ImageSizeFromHeader(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  if (format == FIF_UNKNOWN) return std::nullopt;
  if (FreeImage_FIFSupportsNoPixels(format)) return freeImageHeaderSize(format, path);
  HeaderReader in(path);
  switch (format) {
    case FIF_GIF: return gifSize(in);
    case FIF_DDS: return ddsSize(in);
    case FIF_J2K: return codestreamSize(in);
    case FIF_JP2: return jp2Size(in, UINT64_MAX);
    case FIF_SGI: return sgiSize(in);
    case FIF_WBMP: return wbmpSize(in);
    default: return std::nullopt;
  }
}

}  // namespace engine
