#include "NoiseVariance.h"

#include "VectorKernel.h"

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
// Six degrees of freedom remain of the nine samples. For the pixels x in
// [1, w - 1) of a row, from the rows below and above it, in a loop that
// vectorises.
TRACER_VECTOR_KERNEL
void planeResidualVarianceRow(const float* __restrict below, const float* __restrict centre, const float* __restrict above,
                              float* __restrict out, int w) {
    for (int x = 1; x < w - 1; ++x) {
        const float samples[9] = {below[x - 1],  below[x],  below[x + 1],  centre[x - 1], centre[x],
                                  centre[x + 1], above[x - 1], above[x], above[x + 1]};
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
        out[x] = squares / 6.f;
    }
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

// The smallest of the four window estimates cornered on each pixel x in
// [begin, end) of a row, their centres on the rows `below` and `above` (the
// pixel's own row for a frame too short to have them) one column either side.
TRACER_VECTOR_KERNEL
void innerCornerMinimum(const float* __restrict below, const float* __restrict above, float* __restrict variance,
                        float* __restrict inputVariance, int begin, int end) {
    for (int x = begin; x < end; ++x)
        variance[x] = inputVariance[x] =
            kMinimumBiasCorrection * std::min(std::min(below[x - 1], below[x + 1]), std::min(above[x - 1], above[x + 1]));
}

// The plane-fit residual variance of the window around each pixel of row y,
// from the luminance of rows y - 1 to y + 1. The sums are taken around the
// window's mean: HDR luminances make the one-sweep formula lose everything
// to cancellation.
void windowEstimates(PyramidLevel& frame, int y) {
    const int w = frame.width, h = frame.height;
    const float* lum = frame.ping.luminance.data();
    float* windowVariance = frame.pong.variance.data();
    auto index = [w](int x, int row) { return std::size_t(row) * std::size_t(w) + std::size_t(x); };
    const int begin = frame.rowBegin[std::size_t(y)], end = frame.rowEnd[std::size_t(y)];
    const bool innerRow = y > 0 && y < h - 1 && w >= 3;
    // Within the work region; its first and last pixels see beyond it,
    // where the frame's border does not stop them.
    const int seenBegin = std::max(begin - 1, 0), seenEnd = std::min(end + 1, w);
    if (innerRow && begin < end && seenEnd - seenBegin >= 3)
        planeResidualVarianceRow(lum + index(seenBegin, y - 1), lum + index(seenBegin, y), lum + index(seenBegin, y + 1),
                                 windowVariance + index(seenBegin, y), seenEnd - seenBegin);
    for (int x = begin; x < end; ++x)
        if (!innerRow || x == 0 || x == w - 1) windowVariance[index(x, y)] = clippedWindowVariance(lum, x, y, w, h);
}

// A window that straddles an edge sees the edge as variance. Of the four
// windows that have the pixel in a corner, at least one lies on the pixel's
// side of any straight edge, so their minimum measures noise only. Windows
// are kept whole where the frame allows, so a pixel on the border uses the
// windows just inside it. Row y, into the variance planes, from the window
// estimates of rows y - 1 to y + 1.
void cornerMinimum(PyramidLevel& frame, int y) {
    const int w = frame.width, h = frame.height;
    const float* windowVariance = frame.pong.variance.data();
    float* variance = frame.ping.variance.data();
    auto index = [w](int x, int row) { return std::size_t(row) * std::size_t(w) + std::size_t(x); };
    const int minX = w >= 3 ? 1 : 0, maxX = w >= 3 ? w - 2 : w - 1;
    const int minY = h >= 3 ? 1 : 0, maxY = h >= 3 ? h - 2 : h - 1;
    const int below = std::clamp(y - 1, minY, maxY), above = std::clamp(y + 1, minY, maxY);
    auto pixelMinimum = [&](int x) {
        const int left = std::clamp(x - 1, minX, maxX), right = std::clamp(x + 1, minX, maxX);
        variance[index(x, y)] = frame.inputVariance[index(x, y)] =
            kMinimumBiasCorrection * std::min({windowVariance[index(left, below)], windowVariance[index(right, below)],
                                               windowVariance[index(left, above)], windowVariance[index(right, above)]});
    };
    // Columns 2 .. w - 3 need no clamping; the loop over them vectorises.
    const int begin = frame.rowBegin[std::size_t(y)], end = frame.rowEnd[std::size_t(y)];
    const int innerBegin = std::min(2, w), innerEnd = std::max(innerBegin, w - 2);
    innerCornerMinimum(windowVariance + index(0, below), windowVariance + index(0, above), variance + index(0, y),
                       frame.inputVariance.data() + index(0, y), std::max(innerBegin, begin), std::min(innerEnd, end));
    for (int x = begin; x < std::min(innerBegin, end); ++x) pixelMinimum(x);
    for (int x = std::max(innerEnd, begin); x < end; ++x) pixelMinimum(x);
}

// Variances beyond this (from non-finite or absurd colours) count as this.
constexpr float kMaxVariance = 1e30f;

// The measured squared noise of each pixel of a row, in the filter's domain:
// relative to the pixel's brightness, it carries over to the filter's
// (demodulated, linear) luminance.
TRACER_VECTOR_KERNEL
void measuredSquares(const float* __restrict relative, const float* __restrict filterLuminance, float* __restrict squares,
                     int w) {
    for (int x = 0; x < w; ++x) {
        const float square = relative[x] * filterLuminance[x] * filterLuminance[x];
        squares[x] = square < kMaxVariance ? square : kMaxVariance;  // NaN too
    }
}

// Means over 5 neighbours (fewer at the ends) along a row.
TRACER_VECTOR_KERNEL
void rowMeans(const float* __restrict in, float* __restrict out, int w) {
    auto clippedMean = [&](int x) {
        const int x0 = std::max(x - 2, 0), x1 = std::min(x + 2, w - 1);
        float sum = 0.f;
        for (int q = x0; q <= x1; ++q) sum += in[q];
        out[x] = sum / float(x1 - x0 + 1);
    };
    const int innerBegin = std::min(2, w), innerEnd = std::max(innerBegin, w - 2);
    for (int x = innerBegin; x < innerEnd; ++x) out[x] = 0.2f * (in[x - 2] + in[x - 1] + in[x] + in[x + 1] + in[x + 2]);
    for (int x = 0; x < innerBegin; ++x) clippedMean(x);
    for (int x = innerEnd; x < w; ++x) clippedMean(x);
}

// The combined estimate below sits, in the mean, this much under the
// variance the image's pixels show from frame to frame (0.85 of it on the
// exterior scene's ground and boxes, against the spread of 16 independent
// frames): the smaller of two noisy estimates is low on average. Scaled by
// this, it meets it (0.98 and 1.00).
constexpr float kCombinedVarianceScale = 1.15f;

// variance = kCombinedVarianceScale * sqrt(min(variance, m) * m), m the mean
// of the rows' values, per pixel, for a count of rows known here, so that the
// loop vectorises.
template <int kRows>
[[gnu::always_inline]] inline void combineWithFixedRows(const float* const* rows, float* __restrict variance,
                                                        float* __restrict inputVariance, int w) {
    const float* __restrict row[kRows];
    for (int k = 0; k < kRows; ++k) row[k] = rows[k];
    const float share = 1.f / float(kRows);
    for (int x = 0; x < w; ++x) {
        float sum = 0.f;
        for (int k = 0; k < kRows; ++k) sum += row[k][x];
        const float measured = sum * share;
        variance[x] = inputVariance[x] = kCombinedVarianceScale * std::sqrt(std::min(variance[x], measured) * measured);
    }
}

// The same for 1 to 5 rows.
TRACER_VECTOR_KERNEL
void combineWithRows(const float* const* rows, int rowCount, float* __restrict variance, float* __restrict inputVariance,
                     int w) {
    switch (rowCount) {
        case 5: return combineWithFixedRows<5>(rows, variance, inputVariance, w);
        case 4: return combineWithFixedRows<4>(rows, variance, inputVariance, w);
        case 3: return combineWithFixedRows<3>(rows, variance, inputVariance, w);
        case 2: return combineWithFixedRows<2>(rows, variance, inputVariance, w);
        default: return combineWithFixedRows<1>(rows, variance, inputVariance, w);
    }
}

// Each pixel's measured squared noise (from the relative noise the outlier
// spreading measured) averaged over the 5 x 5 window around
// it (clipped at the frame's border), combined with the image's own estimate
// already in the variance planes. One pixel's measurement is a single draw of
// its variance; the window's mean is steadier, but one rare bright path
// (whose energy the outlier spreading has since moved) dominates it. The
// image's estimate takes shading and texture within its windows for noise.
// The image's estimate may lower the measured one, not raise it: their
// geometric mean where it is the smaller (a window inflated by one path is
// tempered), the measured alone where it is the larger. Shading finer than
// its windows (a line of contact shadow along a box's foot, a face two
// pixels wide) raises the image's estimate and nothing else; met halfway as
// before, a line one pixel wide kept 0.6 to 0.8 of its contrast where the
// passes agreed on it (0.95 to 1 now; exterior +0.2 dB per pixel and after
// 8 x 8).
// Level 0's pong planes r and g hold the squares and their means along rows.
struct MeasuredNoise {
    PyramidLevel& level;
    const Plane& relativeNoise;

    std::size_t row(int y) const { return std::size_t(y) * std::size_t(level.width); }
    // Within each row's work region (the means at its ends see beyond it).
    std::size_t first(int y) const { return row(y) + std::size_t(level.rowBegin[std::size_t(y)]); }
    int count(int y) const { return level.rowEnd[std::size_t(y)] - level.rowBegin[std::size_t(y)]; }

    // Row y's squares and their means over 5 pixels along the row.
    void rowMeansAt(int y) const {
        float* squares = level.pong.r.data();
        measuredSquares(relativeNoise.data() + first(y), level.ping.luminance.data() + first(y), squares + first(y),
                        count(y));
        rowMeans(squares + first(y), level.pong.g.data() + first(y), count(y));
    }

    // Row y's variance combined with the mean of rows y - 2 to y + 2's row means.
    void combineAt(int y) const {
        const std::ptrdiff_t shift = std::ptrdiff_t(level.rowBegin[std::size_t(y)]);
        const float* rows[5];
        int rowCount = 0;
        for (int q = std::max(y - 2, 0); q <= std::min(y + 2, level.height - 1); ++q)
            rows[rowCount++] = level.pong.g.data() + row(q) + shift;
        combineWithRows(rows, rowCount, level.ping.variance.data() + first(y), level.inputVariance.data() + first(y),
                              count(y));
    }
};

}  // namespace

TRACER_VECTOR_KERNEL
bool negligibleNoise(const float* __restrict variance, const float* __restrict luminance, int count) {
    int noisy = 0;  // a count, which vectorises where a chain of ands did not
    for (int p = 0; p < count; ++p) noisy += !(variance[p] <= kNegligibleRelativeVariance * luminance[p] * luminance[p]);
    return noisy == 0;
}

TRACER_VECTOR_KERNEL
void quietPixels(const float* __restrict variance, const float* __restrict luminance, int count,
                 unsigned char* __restrict quiet) {
    for (int p = 0; p < count; ++p) quiet[p] = variance[p] <= kNegligibleRelativeVariance * luminance[p] * luminance[p];
}

NoiseVarianceSteps::NoiseVarianceSteps(const FrameView& frame, DenoiserScratch& scratch)
    : level_(scratch.levels[0]), relativeNoise_(scratch.relativeNoise), measured_(hasMeasuredNoise(frame)) {}

void NoiseVarianceSteps::windows(int first, int end) const {
    const MeasuredNoise measuredNoise{level_, relativeNoise_};
    for (int y = first; y < end; ++y) {
        windowEstimates(level_, y);
        if (measured_) measuredNoise.rowMeansAt(y);
    }
}

void NoiseVarianceSteps::variance(int first, int end) const {
    const MeasuredNoise measuredNoise{level_, relativeNoise_};
    for (int y = first; y < end; ++y) {
        cornerMinimum(level_, y);
        if (measured_) measuredNoise.combineAt(y);
    }
}

}  // namespace tracer::imageops
