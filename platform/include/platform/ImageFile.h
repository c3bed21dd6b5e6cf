// Image files written by type identifier: "public.png", "public.jpeg", "com.microsoft.bmp",
// from an 8-bit, four-channel buffer. The file appears only complete (written beside it first,
// then renamed over the path).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ChannelOrder { BGRA, RGBA };
enum class RowOrder { TopFirst, BottomFirst };

struct PixelBuffer {
  const uint8_t* pixels;  // width * height * 4 bytes, rows packed
  uint32_t width;
  uint32_t height;
  ChannelOrder channels;
  RowOrder rows;
};

enum class ImageWriteStatus {
  Written,
  UnknownType,    // the identifier names no supported format
  InvalidImage,   // no pixels, or a zero or oversized dimension
  EncodingFailed, // the encoder refused the image
  Unwritable,     // the file could not be created or moved into place
};

ImageWriteStatus writeImageFile(const std::filesystem::path& path, std::string_view typeIdentifier,
                                const PixelBuffer& image);
std::string describe(ImageWriteStatus status);

// "png" -> "public.png", "jpg"/"jpeg" -> "public.jpeg", "bmp" -> "com.microsoft.bmp", letter
// case ignored; empty for anything else.
std::string typeIdentifierForExtension(std::string_view extension);
// The file extensions of a type identifier, preferred first; empty when unknown.
std::vector<std::string> extensionsForTypeIdentifier(std::string_view typeIdentifier);

}  // namespace platform
