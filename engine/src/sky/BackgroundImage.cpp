#include "sky/BackgroundImage.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

#include "engine/ImageHelpers.h"
#include "engine/Resources.h"
#include "sky/Background.h"

namespace engine {

namespace {

// FreeImage bitmaps freed on every path.
struct BitmapDeleter {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

}  // namespace

FloatImage LoadBackgroundFile(const std::filesystem::path& folder, const std::vector<std::wstring>& names,
                              const std::wstring& requested) {
  if (names.empty()) return {};
  const bool listed = std::find(names.begin(), names.end(), requested) != names.end();
  const std::filesystem::path file = folder / (listed ? requested : names.front());
  Bitmap loaded(GenericLoader(file.string().c_str(), 0));
  if (!loaded) return {};
  // Radiance files load as float RGB; anything else the library reads is widened to it first.
  if (FreeImage_GetImageType(loaded.get()) != FIT_RGBF) {
    loaded.reset(FreeImage_ConvertToRGBF(loaded.get()));
    if (!loaded) return {};
  }
  const Bitmap rgba(ConvertToRGBAF(loaded.get()));
  if (!rgba) return {};

  FloatImage image;
  image.width = static_cast<int32_t>(FreeImage_GetWidth(rgba.get()));
  image.height = static_cast<int32_t>(FreeImage_GetHeight(rgba.get()));
  const size_t rowFloats = static_cast<size_t>(image.width) * 4;
  image.pixels = std::make_unique<float[]>(rowFloats * image.height);
  // The library keeps the bottom row as scan line 0.
  for (int32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.pixels.get() + y * rowFloats, FreeImage_GetScanLine(rgba.get(), y), rowFloats * sizeof(float));
  }
  return image;
}

std::unique_ptr<float[]> ShiftedBackground(const float* image, int32_t width, int32_t height, int32_t offsetDegrees) {
  const size_t rowFloats = static_cast<size_t>(width) * 4;
  auto buffer = std::make_unique<float[]>(rowFloats * height);
  const int32_t degrees = ((offsetDegrees % 360) + 360) % 360;
  const auto shift = static_cast<size_t>(static_cast<float>(width) * (static_cast<float>(degrees) / 360.0f));
  const size_t shiftFloats = shift * 4;
  for (int32_t y = 0; y < height; ++y) {
    const float* src = image + y * rowFloats;
    float* dst = buffer.get() + y * rowFloats;
    // Source column x lands on column (x + shift) mod width.
    std::memcpy(dst + shiftFloats, src, (rowFloats - shiftFloats) * sizeof(float));
    std::memcpy(dst, src + rowFloats - shiftFloats, shiftFloats * sizeof(float));
  }
  // The image dimmed to sit with the simulated sky's brightness.
  for (size_t i = 0; i < rowFloats * height; i += 4) {
    buffer[i] *= 0.75f;
    buffer[i + 1] *= 0.75f;
    buffer[i + 2] *= 0.75f;
  }
  return buffer;
}

void Background::LoadBackgroundTexture() {
  backgroundImage_.reset();
  FloatImage image = LoadBackgroundFile(GetBackgroundFolder(), backgroundTextureNames_, settings().background.textureName);
  if (!image.pixels) return;
  backgroundImage_ = std::move(image.pixels);
  backgroundImageWidth_ = image.width;
  backgroundImageHeight_ = image.height;
}

void Background::ApplyOffsetToTexture() {
  backgroundBuffer_.reset();
  // Nothing loaded: no map to shift; the environment light keeps a neutral one.
  if (!backgroundImage_ || backgroundImageWidth_ <= 0 || backgroundImageHeight_ <= 0) return;
  backgroundBuffer_ = ShiftedBackground(backgroundImage_.get(), backgroundImageWidth_, backgroundImageHeight_,
                                        settings().background.offset);
}

}  // namespace engine
