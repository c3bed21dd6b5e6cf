// A square of random colour, the worst case for every image format's compression, written at
// the largest size the texture budget takes.
#pragma once

#include <FreeImage.h>

#include <filesystem>
#include <random>

namespace benchtextures {

constexpr int kSide = 8192;

inline void WriteNoise(FREE_IMAGE_FORMAT format, int flags, const std::filesystem::path& file) {
  FIBITMAP* image = FreeImage_Allocate(kSide, kSide, 24);
  std::mt19937 random(11);
  for (int y = 0; y < kSide; ++y) {
    BYTE* row = FreeImage_GetScanLine(image, y);
    for (int x = 0; x < 3 * kSide; ++x) row[x] = static_cast<BYTE>(random());
  }
  FreeImage_Save(format, image, file.c_str(), flags);
  FreeImage_Unload(image);
}

}  // namespace benchtextures
