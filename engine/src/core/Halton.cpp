#include "engine/Halton.h"

namespace engine {

float radicalInverse(int32_t n, int32_t base) {
  if (n < 1 || base < 2) return 0.0f;
  // Single precision throughout, dividing the digit weight each step, so that every pass of
  // every engine lands on the same sub-pixel positions.
  auto digits = static_cast<uint32_t>(n);
  const auto b = static_cast<uint32_t>(base);
  float weight = 1.0f;
  float value = 0.0f;
  while (digits > 0) {
    weight /= static_cast<float>(b);
    value += static_cast<float>(digits % b) * weight;
    digits /= b;
  }
  return value;
}

std::pair<float, float> halton2D(int32_t n) { return {radicalInverse(n, 2), radicalInverse(n, 3)}; }

}  // namespace engine
