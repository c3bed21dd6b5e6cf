#include "NoiseVariance.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

// The minimum of four overlapping window estimates underestimates the variance
// of pure noise: on white Gaussian noise it averages 0.53 of the true value.
constexpr float kMinimumBiasCorrection = 1.f / 0.53f;

// Variance of the residual after fitting a plane to the 3x3 window, so that
// smooth shading (a light falling off across a wall) does not count as noise.
// Six degrees of freedom remain of the nine samples.
float planeResidualVariance(const float* centre, std::ptrdiff_t stride) {
    float samples[9];
    int k = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) samples[k++] = centre[dy * stride + dx];
    float mean = 0.f, gx = 0.f, gy = 0.f;
    for (int i = 0; i < 9; ++i) {
        mean += samples[i];
        gx += float(i % 3 - 1) * samples[i];
        gy += float(i / 3 - 1) * samples[i];
    }
    mean /= 9.f, gx /= 6.f, gy /= 6.f;
    float squares = 0.f;
    for (int i = 0; i < 9; ++i) {
        const float residual = samples[i] - mean - gx * float(i % 3 - 1) - gy * float(i / 3 - 1);
        squares += residual * residual;
    }
    return squares / 6.f;
}

// Plain sample variance of the part of the window inside the image; only
// frames narrower than three pixels need it.
float clippedWindowVariance(const float* lum, int x, int y, int w, int h) {
    float samples[9];
    int count = 0;
    for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy)
        for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx)
            samples[count++] = lum[std::size_t(qy) * std::size_t(w) + std::size_t(qx)];
    if (count < 2) return 0.f;
    float mean = 0.f;
    for (int k = 0; k < count; ++k) mean += samples[k];
    mean /= float(count);
    float squares = 0.f;
    for (int k = 0; k < count; ++k) squares += (samples[k] - mean) * (samples[k] - mean);
    return squares / float(count - 1);
}

}  // namespace

void estimateNoiseVariance(DenoiserScratch& scratch) {
    PyramidLevel& frame = scratch.levels[0];
    const int w = frame.width, h = frame.height;
    const float* lum = frame.ping.luminance.data();
    float* windowVariance = frame.pong.variance.data();
    auto index = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };

    // Window estimates around every pixel. The sums are taken around the
    // window's mean: HDR luminances make the one-sweep formula lose
    // everything to cancellation.
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
            windowVariance[index(x, y)] =
                inside ? planeResidualVariance(lum + index(x, y), w) : clippedWindowVariance(lum, x, y, w, h);
        }
    });

    // A window that straddles an edge sees the edge as variance. Of the four
    // windows that have the pixel in a corner, at least one lies on the
    // pixel's side of any straight edge, so their minimum measures noise only.
    // Windows are kept whole where the frame allows, so a pixel on the border
    // uses the windows just inside it.
    const int minX = w >= 3 ? 1 : 0, maxX = w >= 3 ? w - 2 : w - 1;
    const int minY = h >= 3 ? 1 : 0, maxY = h >= 3 ? h - 2 : h - 1;
    float* variance = frame.ping.variance.data();
    forEachRow(h, [&](int y) {
        const int below = std::clamp(y - 1, minY, maxY), above = std::clamp(y + 1, minY, maxY);
        for (int x = 0; x < w; ++x) {
            const int left = std::clamp(x - 1, minX, maxX), right = std::clamp(x + 1, minX, maxX);
            variance[index(x, y)] = frame.inputVariance[index(x, y)] =
                kMinimumBiasCorrection * std::min({windowVariance[index(left, below)], windowVariance[index(right, below)],
                                                   windowVariance[index(left, above)], windowVariance[index(right, above)]});
        }
    });
}

}  // namespace tracer::imageops
