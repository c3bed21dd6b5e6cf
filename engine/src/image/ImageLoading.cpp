// Loading image files through FreeImage. Texture and background paths come from outside (the
// host's model, the resource folder), so every failure ends in null, never in a crash.
#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/ImageHeaderSize.h"
#include "engine/ImageHelpers.h"

namespace engine {

namespace {

FREE_IMAGE_FORMAT formatOf(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  return format;
}

bool tooLarge(FIBITMAP* bitmap) {
  const auto pixels = static_cast<unsigned long long>(FreeImage_GetWidth(bitmap)) *
                      FreeImage_GetHeight(bitmap);
  return pixels > kMaxImagePixels;
}

// Reads the header alone where the format allows it, so that a file claiming an enormous size
// is refused before its pixels are allocated.
bool headerAnnouncesTooLarge(const char* path) {
  const auto size = engine::ImageSizeFromHeader(path);
  return size && size->width * size->height > kMaxImagePixels;
}

// The file as the decoder reads it: every read first asks whether the load was cancelled, and
// a cancelled one reads as the end of the file.
struct CancellableFile {
  FILE* file;
  const std::atomic<bool>* cancelled;
};

unsigned DLL_CALLCONV readCancellable(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* source = static_cast<CancellableFile*>(handle);
  if (source->cancelled->load(std::memory_order_relaxed)) return 0;
  return static_cast<unsigned>(std::fread(buffer, size, count, source->file));
}

unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV seekFile(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<CancellableFile*>(handle)->file, offset, origin);
}

long DLL_CALLCONV tellFile(fi_handle handle) { return std::ftell(static_cast<CancellableFile*>(handle)->file); }

FIBITMAP* loadCancellable(FREE_IMAGE_FORMAT format, const char* path, int flags,
                          const std::atomic<bool>& cancelled) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) return nullptr;
  CancellableFile source{file.get(), &cancelled};
  FreeImageIO io{readCancellable, writeNothing, seekFile, tellFile};
  FIBITMAP* bitmap = FreeImage_LoadFromHandle(format, &io, &source, flags);
  if (bitmap && cancelled) {
    FreeImage_Unload(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace

FIBITMAP* GenericLoader(const char* path, int flags) {
  static const std::atomic<bool> never{false};
  return GenericLoader(path, flags, never);
}

FIBITMAP* GenericLoader(const char* path, int flags, const std::atomic<bool>& cancelled) {
  if (!path || !*path) return nullptr;
  // Only plain files: reading a pipe or a device named by a model would block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  const FREE_IMAGE_FORMAT format = formatOf(path);
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return nullptr;
  if (headerAnnouncesTooLarge(path)) return nullptr;
  FIBITMAP* bitmap = loadCancellable(format, path, flags, cancelled);
  if (bitmap && (!FreeImage_HasPixels(bitmap) || tooLarge(bitmap))) {
    FreeImage_Unload(bitmap);
    return nullptr;
  }
  return bitmap;
}

FIBITMAP* ConvertToRGBAF(FIBITMAP* src) {
  if (!src || FreeImage_GetImageType(src) != FIT_RGBF) return nullptr;
  const unsigned width = FreeImage_GetWidth(src);
  const unsigned height = FreeImage_GetHeight(src);
  FIBITMAP* dst = FreeImage_AllocateT(FIT_RGBAF, static_cast<int>(width),
                                      static_cast<int>(height));
  if (!dst) return nullptr;
  FreeImage_CloneMetadata(dst, src);
  for (unsigned y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(src, static_cast<int>(y)));
    auto* out = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(dst, static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x) out[x] = {in[x].red, in[x].green, in[x].blue, 1.0f};
  }
  return dst;
}

}  // namespace engine
