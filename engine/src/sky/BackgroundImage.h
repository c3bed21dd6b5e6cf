// Background images: loading one of the listed files as float pixels, and turning it about the
// vertical by the user's offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct FloatImage {
  std::unique_ptr<float[]> pixels;  // four floats per pixel, the image's bottom row first
  int32_t width = 0;
  int32_t height = 0;
};

// The requested file when it is listed (case-sensitive), else the first listed one. Nothing
// when the list is empty or the file does not load.
FloatImage LoadBackgroundFile(const std::filesystem::path& folder, const std::vector<std::wstring>& names,
                              const std::wstring& requested);

// Every row turned right by the offset's share of the width (an offset of 90 moves column 0 to
// a quarter of the width), red, green and blue dimmed to 0.75. Any offset in degrees is taken
// round the circle.
std::unique_ptr<float[]> ShiftedBackground(const float* image, int32_t width, int32_t height, int32_t offsetDegrees);

}  // namespace engine
