#include "engine/TextureCache.h"

#include <FreeImage.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/ImageHeaderSize.h"
#include "engine/ImageHelpers.h"
#include "platform/SystemLog.h"

namespace engine {

namespace {

constexpr uint64_t kBytesPerPixel = 4;
// Formats whose size cannot be read without decoding are taken only as small files, which
// bounds what they can expand to.
constexpr uintmax_t kMaxUncheckedFileBytes = 1u << 20;

void logRefusal(const std::string& path, const std::string& why) {
  platform::systemLog("Texture \"" + path + "\" left out: " + why + ".");
}

std::optional<DecodedTexture> decodeColour(const std::string& path) {
  FIBITMAP* loaded = GenericLoader(path.c_str(), 0);
  if (!loaded) return std::nullopt;
  DecodedTexture texture;
  texture.transparent = FreeImage_IsTransparent(loaded) > 0;
  FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
  FreeImage_Unload(loaded);
  if (!converted) return std::nullopt;  // float and other exotic pixel types

  Surface& surface = texture.surface;
  surface.width = static_cast<int32_t>(FreeImage_GetWidth(converted));
  surface.height = static_cast<int32_t>(FreeImage_GetHeight(converted));
  surface.pitch = static_cast<int32_t>(FreeImage_GetPitch(converted));
  surface.pixels.reset(new uint8_t[static_cast<size_t>(surface.pitch) * surface.height]);
  // FreeImage keeps the bottom row first; copying bottom-up keeps it so.
  FreeImage_ConvertToRawBits(surface.pixels.get(), converted, surface.pitch, 32, FI_RGBA_RED_MASK,
                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
  FreeImage_Unload(converted);
  return texture;
}

}  // namespace

TextureBudget TextureBudget::standard() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
  return {8192ull * 8192ull * kBytesPerPixel, std::max<uint64_t>(512ull << 20, memory / 8)};
}

std::optional<DecodedTexture> TextureCache::load(const std::string& path) {
  const auto known = byPath_.find(path);
  if (known != byPath_.end()) return known->second;
  std::optional<DecodedTexture> texture = decode(path);
  byPath_.emplace(path, texture);
  return texture;
}

void TextureCache::clear() {
  byPath_.clear();
  decodedBytes_ = 0;
}

std::optional<DecodedTexture> TextureCache::decode(const std::string& path) {
  // Relative to what? The client's working directory is not ours; looking the name up in ours
  // would find the wrong file or none.
  if (!std::filesystem::path(path).is_absolute()) {
    logRefusal(path, "not an absolute path");
    return std::nullopt;
  }
  if (const auto size = engine::ImageSizeFromHeader(path.c_str())) {
    // Each side is below 2^32, so their product cannot overflow; times four it could.
    const uint64_t pixels = size->width * size->height;
    const uint64_t bytes = pixels * kBytesPerPixel;
    if (pixels > budget_.bytesPerTexture / kBytesPerPixel) {
      logRefusal(path, std::to_string(size->width) + " x " + std::to_string(size->height) +
                           " pixels exceed the budget of a texture");
      return std::nullopt;
    }
    if (decodedBytes_ + bytes > budget_.bytesPerModel) {
      logRefusal(path, "the model's textures would exceed their memory budget");
      return std::nullopt;
    }
  } else {
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (!error && fileBytes > kMaxUncheckedFileBytes) {
      logRefusal(path, "its format states no size before decoding, and the file is too large to decode unchecked");
      return std::nullopt;
    }
  }
  std::optional<DecodedTexture> texture = decodeColour(path);
  if (!texture) return std::nullopt;
  const uint64_t bytes = uint64_t(texture->surface.pitch) * uint64_t(texture->surface.height);
  if (decodedBytes_ + bytes > budget_.bytesPerModel) {
    logRefusal(path, "the model's textures would exceed their memory budget");
    return std::nullopt;
  }
  decodedBytes_ += bytes;
  return texture;
}

}  // namespace engine
