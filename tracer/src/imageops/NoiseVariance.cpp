#include "NoiseVariance.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cstddef>

namespace tracer::imageops {
namespace {

// The minimum of four overlapping window variances underestimates the variance
// of pure noise; this factor, measured on Gaussian noise, brings it back.
constexpr float kMinimumBiasCorrection = 2.0f;

}  // namespace

void estimateNoiseVariance(DenoiserScratch& scratch) {
    const int w = scratch.width, h = scratch.height;
    const FilterPixel* colour = scratch.ping.data();
    FilterPixel* windowVariance = scratch.pong.data();
    auto index = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };

    // Sample variance of luminance in the 3x3 window around each pixel.
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            // Two sweeps over the window: HDR luminances make the one-sweep
            // formula lose everything to cancellation.
            float samples[9];
            int count = 0;
            for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy)
                for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx)
                    samples[count++] = luminance(colour[index(qx, qy)]);
            float mean = 0.f;
            for (int k = 0; k < count; ++k) mean += samples[k];
            mean /= float(count);
            float squares = 0.f;
            for (int k = 0; k < count; ++k) squares += (samples[k] - mean) * (samples[k] - mean);
            windowVariance[index(x, y)].variance = count > 1 ? squares / float(count - 1) : 0.f;
        }
    });

    // A window that straddles an edge sees the edge as variance. Of the four
    // windows that have the pixel in a corner, at least one lies on the
    // pixel's side of any straight edge, so their minimum measures noise only.
    FilterPixel* out = scratch.ping.data();
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            float lowest = INFINITY;
            for (int dy = -1; dy <= 1; dy += 2) {
                for (int dx = -1; dx <= 1; dx += 2) {
                    const int qx = std::clamp(x + dx, 0, w - 1), qy = std::clamp(y + dy, 0, h - 1);
                    lowest = std::min(lowest, windowVariance[index(qx, qy)].variance);
                }
            }
            out[index(x, y)].variance = kMinimumBiasCorrection * lowest;
        }
    });
}

}  // namespace tracer::imageops
