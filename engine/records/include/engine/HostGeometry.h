// How the host lays out geometry: what the engine's scene building reads and the link carries,
// defined once for both (the link's records name these for the wire).
#pragma once

#include <cstdint>

namespace engine::HostGeometry {
inline constexpr uint32_t kFloatsPerVertex = 10;     // position 3, normal 3, two texture-coordinate pairs
inline constexpr uint32_t kWordsPerFace = 5;         // three vertex indices, material index, one more word
inline constexpr uint32_t kFloatsPerTransform = 16;  // 4 x 4 object-to-world, column by column
}  // namespace engine::HostGeometry
