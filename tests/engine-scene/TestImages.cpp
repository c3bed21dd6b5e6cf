#include "TestImages.h"

#include <FreeImage.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("engine-scene-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool WriteImage(const std::string& path, int format, int width, int height,
                const std::vector<Rgba>& topRowFirst) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32);
  if (!bitmap) return false;
  for (int y = 0; y < height; ++y) {
    // FreeImage keeps the bottom row first.
    BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const Rgba& p = topRowFirst[static_cast<size_t>(y * width + x)];
      row[4 * x + FI_RGBA_RED] = p.r;
      row[4 * x + FI_RGBA_GREEN] = p.g;
      row[4 * x + FI_RGBA_BLUE] = p.b;
      row[4 * x + FI_RGBA_ALPHA] = p.a;
    }
  }
  const bool saved = FreeImage_Save(static_cast<FREE_IMAGE_FORMAT>(format), bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  return saved;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
