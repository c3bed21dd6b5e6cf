// Low-discrepancy sub-pixel offsets for the progressive passes: pass n is jittered by the
// n-th point of the Halton sequence in bases 2 and 3, so the accumulated passes cover each
// pixel evenly instead of clumping.
#pragma once

#include <cstdint>
#include <utility>

namespace engine {

// The digits of n in `base`, mirrored about the radix point; 0 for n < 1 or base < 2.
float radicalInverse(int32_t n, int32_t base);

// (radicalInverse(n, 2), radicalInverse(n, 3)); (0, 0) for n < 1.
std::pair<float, float> halton2D(int32_t n);

}  // namespace engine
