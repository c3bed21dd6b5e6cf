#include "platform/ImageFile.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// JPEG's own limit; also keeps width * height * 4 far from overflowing.
constexpr uint32_t kMaxDimension = 65535;
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

struct Format {
  std::string_view typeIdentifier;
  FREE_IMAGE_FORMAT format;
  unsigned bitsPerPixel;  // JPEG has no alpha and FreeImage saves it from 24 bits only
  std::vector<std::string> extensions;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> table{
      {"public.png", FIF_PNG, 32, {"png"}},
      {"public.jpeg", FIF_JPEG, 24, {"jpg", "jpeg"}},
      {"com.microsoft.bmp", FIF_BMP, 32, {"bmp"}},
  };
  return table;
}

const Format* formatFor(std::string_view typeIdentifier) {
  for (const Format& format : formats())
    if (format.typeIdentifier == typeIdentifier) return &format;
  return nullptr;
}

struct BitmapDeleter {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// FreeImage keeps rows bottom first and, on little-endian machines, pixels as B, G, R(, A).
Bitmap toBitmap(const PixelBuffer& image, unsigned bitsPerPixel) {
  Bitmap bitmap(FreeImage_Allocate(static_cast<int>(image.width), static_cast<int>(image.height),
                                   static_cast<int>(bitsPerPixel)));
  if (!bitmap) return bitmap;
  const size_t rowBytes = size_t{image.width} * 4;
  const unsigned outBytes = bitsPerPixel / 8;
  const bool swapRedBlue = image.channels == ChannelOrder::RGBA;
  for (uint32_t y = 0; y < image.height; ++y) {
    uint32_t sourceRow = image.rows == RowOrder::BottomFirst ? y : image.height - 1 - y;
    const uint8_t* in = image.pixels + sourceRow * rowBytes;
    uint8_t* out = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y));
    for (uint32_t x = 0; x < image.width; ++x, in += 4, out += outBytes) {
      out[FI_RGBA_BLUE] = in[swapRedBlue ? 2 : 0];
      out[FI_RGBA_GREEN] = in[1];
      out[FI_RGBA_RED] = in[swapRedBlue ? 0 : 2];
      if (outBytes == 4) out[FI_RGBA_ALPHA] = in[3];
    }
  }
  return bitmap;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

ImageWriteStatus writeImageFile(const std::filesystem::path& path, std::string_view typeIdentifier,
                                const PixelBuffer& image) {
  const Format* format = formatFor(typeIdentifier);
  if (!format) return ImageWriteStatus::UnknownType;
  if (!image.pixels || image.width == 0 || image.height == 0 || image.width > kMaxDimension ||
      image.height > kMaxDimension || uint64_t{image.width} * image.height > kMaxPixels)
    return ImageWriteStatus::InvalidImage;

  // The encoder writes beside the target and the finished file is renamed into place, so an
  // existing file at the path survives a failed write.
  std::filesystem::path partial = path;
  partial += ".partial";
  int probe = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (probe < 0) return ImageWriteStatus::Unwritable;
  ::close(probe);

  Bitmap bitmap = toBitmap(image, format->bitsPerPixel);
  if (!bitmap || !FreeImage_Save(format->format, bitmap.get(), partial.c_str(), 0)) {
    ::unlink(partial.c_str());
    return ImageWriteStatus::EncodingFailed;
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    ::unlink(partial.c_str());
    return ImageWriteStatus::Unwritable;
  }
  return ImageWriteStatus::Written;
}

std::string describe(ImageWriteStatus status) {
  switch (status) {
    case ImageWriteStatus::Written: return "written";
    case ImageWriteStatus::UnknownType: return "unsupported image type";
    case ImageWriteStatus::InvalidImage: return "no image or an impossible image size";
    case ImageWriteStatus::EncodingFailed: return "the image could not be encoded";
    case ImageWriteStatus::Unwritable: return "the file could not be written";
  }
  return "unknown";
}

std::string typeIdentifierForExtension(std::string_view extension) {
  std::string lower = lowerCase(extension);
  for (const Format& format : formats())
    if (std::find(format.extensions.begin(), format.extensions.end(), lower) != format.extensions.end())
      return std::string(format.typeIdentifier);
  return {};
}

std::vector<std::string> extensionsForTypeIdentifier(std::string_view typeIdentifier) {
  const Format* format = formatFor(typeIdentifier);
  return format ? format->extensions : std::vector<std::string>{};
}

}  // namespace platform
