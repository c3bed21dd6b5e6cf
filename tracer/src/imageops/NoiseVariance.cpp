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

// Window estimates around every pixel and their minimum over the four
// windows cornered on it, into the variance planes.
void estimateFromImage(DenoiserScratch& scratch) {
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

// The measured squared noise of one pixel, in the filter's domain: the mean
// of all n passes and that of a subset of m passes differ by the variance of
// the full mean times (n - m) / m, in expectation. Taken relative to the
// pixel's brightness, it carries over to the filter's (demodulated, linear)
// luminance.
float measuredSquaredNoise(const FrameView& frame, std::size_t i, float filterLuminance, float subsetShare) {
    const float* all = frame.linearColor + i * 4;
    const float* subset = frame.subsetColor + i * 4;
    const float mean = luminance(sanitizedRadiance(all[0]), sanitizedRadiance(all[1]), sanitizedRadiance(all[2]));
    const float difference =
        mean - luminance(sanitizedRadiance(subset[0]), sanitizedRadiance(subset[1]), sanitizedRadiance(subset[2]));
    const float relative = difference * filterLuminance / (std::fabs(mean) + 1e-20f);
    return subsetShare * relative * relative;
}

// Each pixel's measured squared noise averaged over the 5 x 5 window around
// it (clipped at the frame's border), combined with the image's own estimate
// already in the variance planes. One pixel's measurement is a single draw of
// its variance; the window's mean is steadier, but one rare bright path
// (whose energy the outlier spreading has since moved) dominates it. The
// image's estimate takes shading and texture within its windows for noise.
// Their geometric mean lets either veto: noise-free detail the image mistakes
// for noise stays sharp, and a window inflated by one path is tempered.
void combineWithMeasuredNoise(const FrameView& frame, DenoiserScratch& scratch) {
    PyramidLevel& level = scratch.levels[0];
    const int w = level.width, h = level.height;
    const float subsetShare = float(frame.subsetSampleCount) / float(frame.sampleCount - frame.subsetSampleCount);
    const float* lum = level.ping.luminance.data();
    float* squares = level.pong.r.data();
    float* rowSums = level.pong.g.data();
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            squares[row + std::size_t(x)] = measuredSquaredNoise(frame, row + std::size_t(x), lum[row + std::size_t(x)], subsetShare);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(x - 2, 0), x1 = std::min(x + 2, w - 1);
            float sum = 0.f;
            for (int q = x0; q <= x1; ++q) sum += squares[row + std::size_t(q)];
            rowSums[row + std::size_t(x)] = sum / float(x1 - x0 + 1);
        }
    });
    float* variance = level.ping.variance.data();
    forEachRow(h, [&](int y) {
        const int y0 = std::max(y - 2, 0), y1 = std::min(y + 2, h - 1);
        const float share = 1.f / float(y1 - y0 + 1);
        for (int x = 0; x < w; ++x) {
            float sum = 0.f;
            for (int q = y0; q <= y1; ++q) sum += rowSums[std::size_t(q) * std::size_t(w) + std::size_t(x)];
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            variance[i] = level.inputVariance[i] = std::sqrt(variance[i] * sum * share);
        }
    });
}

}  // namespace

void estimateNoiseVariance(const FrameView& frame, DenoiserScratch& scratch) {
    estimateFromImage(scratch);
    // The frame buffer's two means differ only from the third pass on.
    const bool measured = frame.linearColor && frame.subsetColor && frame.subsetSampleCount > 0 &&
                          frame.subsetSampleCount < frame.sampleCount;
    if (measured) combineWithMeasuredNoise(frame, scratch);
}

}  // namespace tracer::imageops
