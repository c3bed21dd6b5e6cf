// One image: 4 bytes per pixel in the order blue, green, red, alpha, bottom row first.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes per row; 4 x width for every image of this system
  // Shared by the materials that use the same image and by copies of a material; freed once,
  // with the last of them.
  std::shared_ptr<uint8_t[]> pixels;
};

}  // namespace engine
