#pragma once

// Shared by the image-quality benchmarks.

#include "ImageOperations.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imageops_bench {

// The tone mapping the engine sets on its frame buffers.
inline tracer::imageops::ToneMapperParams engineToneMapping() {
    tracer::imageops::ToneMapperParams p;
    p.contrast = 1.1759f, p.shoulder = 0.9746f, p.hdrMax = 6.3704f, p.acesColor = false;
    return p;
}

// Peak signal-to-noise ratio in dB of two display-referred RGBA images over
// their RGB channels, peak 1.
inline double psnr(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++count;
    }
    return 10.0 * std::log10(1.0 / std::max(sum / double(count), 1e-12));
}

}  // namespace imageops_bench
