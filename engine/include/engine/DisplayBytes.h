// The conversion of a pass's linear colour into the published 8-bit image.
#pragma once

#include <cstdint>

namespace engine {

// min(255, 255 x (exposure x linear)^inverseGamma), truncated; NaN and negative values give 0,
// so nothing ever wraps into a bright byte.
uint8_t ToDisplayByte(float linear, float exposure, float inverseGamma);

}  // namespace engine
