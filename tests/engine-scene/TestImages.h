// Small image files written for a test and removed with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct FIBITMAP;

// A folder of its own under the system temporary folder, removed on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One pixel of a test image, as a viewer shows it.
struct Rgba {
  uint8_t r, g, b, a;
};

// Writes a width x height 32-bit image, rows given top row first, in the FreeImage format
// `format` (FIF_PNG, FIF_BMP, ...). Returns false when FreeImage could not write it.
bool WriteImage(const std::string& path, int format, int width, int height,
                const std::vector<Rgba>& topRowFirst);

// Writes bytes as they are (for corrupt or truncated files).
void WriteBytes(const std::string& path, const std::string& bytes);

// Reads a whole file.
std::string ReadBytes(const std::string& path);
