#include "NoiseVariance.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

// The minimum of four overlapping window variances underestimates the variance
// of pure noise: on white Gaussian noise it averages 0.60 of the true value.
constexpr float kMinimumBiasCorrection = 1.f / 0.60f;

}  // namespace

void estimateNoiseVariance(DenoiserScratch& scratch) {
    const int w = scratch.width, h = scratch.height;
    const float* lum = scratch.ping.luminance.data();
    float* windowVariance = scratch.pong.variance.data();
    auto index = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };

    // Sample variance of luminance in the 3x3 window around each pixel, in two
    // sweeps: HDR luminances make the one-sweep formula lose everything to
    // cancellation.
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            float samples[9];
            int count = 0;
            for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy)
                for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx) samples[count++] = lum[index(qx, qy)];
            float mean = 0.f;
            for (int k = 0; k < count; ++k) mean += samples[k];
            mean /= float(count);
            float squares = 0.f;
            for (int k = 0; k < count; ++k) squares += (samples[k] - mean) * (samples[k] - mean);
            windowVariance[index(x, y)] = count > 1 ? squares / float(count - 1) : 0.f;
        }
    });

    // A window that straddles an edge sees the edge as variance. Of the four
    // windows that have the pixel in a corner, at least one lies on the
    // pixel's side of any straight edge, so their minimum measures noise only.
    float* variance = scratch.ping.variance.data();
    forEachRow(h, [&](int y) {
        const int below = std::max(y - 1, 0), above = std::min(y + 1, h - 1);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(x - 1, 0), right = std::min(x + 1, w - 1);
            variance[index(x, y)] =
                kMinimumBiasCorrection * std::min({windowVariance[index(left, below)], windowVariance[index(right, below)],
                                                   windowVariance[index(left, above)], windowVariance[index(right, above)]});
        }
    });
}

}  // namespace tracer::imageops
