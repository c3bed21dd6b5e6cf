// What every denoiser of a progressive frame shares: which frames it takes on, and how its
// result gives way to the raw image as samples accumulate.
#pragma once

#include "ImageOperations.h"

#include <algorithm>
#include <cstddef>

namespace tracer::imageops {

// Larger frames (the scratch planes would pass 4 GiB) are left undenoised rather than
// risking an allocation failure in the middle of rendering.
constexpr std::size_t kMaxDenoisedPixels = std::size_t(1) << 25;

inline bool isDenoisable(const FrameView& frame) {
    return frame.color && frame.width > 0 && frame.height > 0 &&
           std::size_t(frame.width) * std::size_t(frame.height) <= kMaxDenoisedPixels;
}

// As samples accumulate the raw image becomes the better estimate; the filtered result is
// blended out with weight n / (n + kConvergenceSamples), so the output converges to the
// undenoised image whatever the filter did.
constexpr float kConvergenceSamples = 2048.f;

inline float rawImageShare(int sampleCount) {
    const float n = float(std::max(sampleCount, 0));
    return n / (n + kConvergenceSamples);
}

}  // namespace tracer::imageops
