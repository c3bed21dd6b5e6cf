#include "OutlierThresholds.h"

#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tracer::imageops {
namespace {

// At up to kOutlierBaseSamples samples a pixel brighter than this multiple of
// its second-brightest neighbour is an outlier; beyond, the multiple grows
// with the square root of the sample count. Low, so that the speckles of rare
// paths on a wall go too; a pixel whose passes agree is kept by the margin below.
constexpr float kOutlierFactor = 1.25f;

// A pixel keeps at least its luminance less this many standard deviations of
// its measured noise: a firefly (one bright path among the passes) has a
// deviation of the order of its excess and gives it all; converged detail
// has none and keeps all.
constexpr float kMeasuredNoiseMargin = 3.f;
constexpr float kOutlierBaseSamples = 64.f;

// The wider window that tells a cluster of outliers from a line or an edge
// (kClusterRadius either side), and which of its brightest neighbours a
// pixel is measured against: a line one pixel wide through the window has
// four pixels besides the centre.
constexpr int kClusterRadius = 2;
constexpr int kClusterRank = 4;
static_assert(kClusterRank == 4, "BrightestValues keeps four");
static_assert(kClusterRadius == 2, "innerClusterReference spells the window out");

// The second-largest luminance among the pixel's neighbours inside the frame.
float secondBrightestNeighbour(const Plane& luminance, int x, int y, int w, int h) {
    float first = 0.f, second = 0.f;
    for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, h - 1); ++qy)
        for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, w - 1); ++qx) {
            if (qx == x && qy == y) continue;
            const float l = luminance[std::size_t(qy) * std::size_t(w) + std::size_t(qx)];
            second = std::max(second, std::min(first, l));
            first = std::max(first, l);
        }
    return second;
}

// The same for a pixel inside the frame's border, without branches, so that
// a row's loop vectorises (inlined into it whatever the loop's instruction set).
[[gnu::always_inline]] inline float secondBrightestInnerNeighbour(const float* below, const float* row, const float* above, int x) {
    const float neighbours[8] = {below[x - 1], below[x], below[x + 1], row[x - 1], row[x + 1], above[x - 1], above[x], above[x + 1]};
    float first = 0.f, second = 0.f;
    for (float l : neighbours) {
        second = std::max(second, std::min(first, l));
        first = std::max(first, l);
    }
    return second;
}

// Keeps the kClusterRank largest values offered, in descending order.
struct BrightestValues {
    float first = 0.f, second = 0.f, third = 0.f, fourth = 0.f;

    [[gnu::always_inline]] void offer(float l) {
        fourth = std::max(fourth, std::min(third, l));
        third = std::max(third, std::min(second, l));
        second = std::max(second, std::min(first, l));
        first = std::max(first, l);
    }
};

// The kClusterRank-th largest luminance among the pixel's neighbours in its
// window of kClusterRadius either side, inside the frame; where the frame
// holds fewer (a frame of a few pixels), no bound.
float clusterReference(const Plane& luminance, int x, int y, int w, int h) {
    BrightestValues brightest;
    int offered = 0;
    for (int qy = std::max(y - kClusterRadius, 0); qy <= std::min(y + kClusterRadius, h - 1); ++qy)
        for (int qx = std::max(x - kClusterRadius, 0); qx <= std::min(x + kClusterRadius, w - 1); ++qx)
            if (qx != x || qy != y) brightest.offer(luminance[std::size_t(qy) * std::size_t(w) + std::size_t(qx)]), ++offered;
    return offered < kClusterRank ? std::numeric_limits<float>::infinity() : brightest.fourth;
}

// The same for a pixel at least kClusterRadius inside the frame's border, the
// window's rows given from the lowest, without branches, so that a row's
// loop vectorises (inlined into it whatever the loop's instruction set).
[[gnu::always_inline]] inline float innerClusterReference(const float* r0, const float* r1, const float* r2,
                                                          const float* r3, const float* r4, int x) {
    const float window[24] = {r0[x - 2], r0[x - 1], r0[x], r0[x + 1], r0[x + 2], r1[x - 2], r1[x - 1], r1[x],
                              r1[x + 1], r1[x + 2], r2[x - 2], r2[x - 1], r2[x + 1], r2[x + 2], r3[x - 2], r3[x - 1],
                              r3[x],     r3[x + 1], r3[x + 2], r4[x - 2], r4[x - 1], r4[x],     r4[x + 1], r4[x + 2]};
    BrightestValues brightest;
    // Unrolled whole, so that the row's loop around it vectorises.
#pragma GCC unroll 24
    for (float l : window) brightest.offer(l);
    return brightest.fourth;
}

// The smaller of a pixel's two references: in a cluster of two or three
// bright pixels (at a few samples, rare bright paths land side by side by
// chance) each has bright immediate neighbours, but few within the wider
// window; a line one pixel wide has kClusterRank there, a corner or an
// edge more.
[[gnu::always_inline]] inline float outlierReference(float second, float cluster) { return std::min(second, cluster); }

// The window whose pixels' measured noise a pixel's is compared with:
// (2 kPoolRadius + 1) pixels on a side.
constexpr int kPoolRadius = 2;
static_assert(kPoolRadius == 2, "windowRowSums spells the inner window out");

// raiseToMeasuredNoise below for a count of window rows known here, so that
// the loop vectorises.
template <int kRows>
[[gnu::always_inline]] inline void raiseOverRows(const float* ownDifference, const float* ownLevel,
                                                 const float* const* differenceRows, const float* const* levelRows,
                                                 const float* filterLuminance, int begin, int end,
                                                 float* __restrict threshold) {
    const float* __restrict difference[kRows];
    const float* __restrict level[kRows];
    for (int k = 0; k < kRows; ++k) difference[k] = differenceRows[k], level[k] = levelRows[k];
    for (int x = begin; x < end; ++x) {
        float differences = -ownDifference[x], levels = -ownLevel[x];
        for (int k = 0; k < kRows; ++k) differences += difference[k][x], levels += level[k][x];
        const float neighbours = differences / (levels + 1e-30f), own = ownDifference[x] / (ownLevel[x] + 1e-30f);
        const float deviations = kMeasuredNoiseMargin * std::sqrt(std::max(own, neighbours));
        // Read whatever the choice: a load under a condition kept the loop scalar.
        const float pixelLuminance = filterLuminance[x];
        const float floor = deviations < 1.f ? pixelLuminance * (1.f - deviations) : 0.f;  // NaN: no floor
        threshold[x] = std::max(threshold[x], floor);
    }
}

}  // namespace

float outlierFactor(int sampleCount) {
    return kOutlierFactor * std::sqrt(std::max(1.f, float(sampleCount) / kOutlierBaseSamples));
}

// Each pixel's threshold on row y, for x in [begin, end): `factor` times the
// smaller of its second-brightest neighbour and its cluster reference.
TRACER_VECTOR_KERNEL
void outlierThresholds(const Plane& luminance, int y, int w, int h, int begin, int end, float factor, float* threshold) {
    const std::size_t row = std::size_t(y) * std::size_t(w);
    auto atBorder = [&](int x) {
        threshold[x] = factor * outlierReference(secondBrightestNeighbour(luminance, x, y, w, h),
                                                 clusterReference(luminance, x, y, w, h));
    };
    if (y < kClusterRadius || y >= h - kClusterRadius || w <= 2 * kClusterRadius) {
        for (int x = begin; x < end; ++x) atBorder(x);
        return;
    }
    const float* __restrict centre = luminance.data() + row;
    const float *__restrict below = centre - w, *__restrict above = centre + w;
    const float *__restrict lowest = below - w, *__restrict highest = above + w;
    float* __restrict out = threshold;
    for (int x = std::max(begin, kClusterRadius); x < std::min(end, w - kClusterRadius); ++x)
        out[x] = factor * outlierReference(secondBrightestInnerNeighbour(below, centre, above, x),
                                           innerClusterReference(lowest, below, centre, above, highest, x));
    for (int x = begin; x < std::min(end, kClusterRadius); ++x) atBorder(x);
    for (int x = std::max(begin, w - kClusterRadius); x < end; ++x) atBorder(x);
}

// Sums over the row's window of kPoolRadius either side (clipped at the ends).
TRACER_VECTOR_KERNEL
void windowRowSums(const float* __restrict in, float* __restrict out, int w) {
    auto clippedSum = [&](int x) {
        float sum = 0.f;
        for (int q = std::max(x - kPoolRadius, 0); q <= std::min(x + kPoolRadius, w - 1); ++q) sum += in[q];
        out[x] = sum;
    };
    const int innerBegin = std::min(kPoolRadius, w), innerEnd = std::max(innerBegin, w - kPoolRadius);
    for (int x = innerBegin; x < innerEnd; ++x) out[x] = in[x - 2] + in[x - 1] + in[x] + in[x + 1] + in[x + 2];
    for (int x = 0; x < innerBegin; ++x) clippedSum(x);
    for (int x = innerEnd; x < w; ++x) clippedSum(x);
}

// Raises each threshold of row y to the pixel's luminance less
// kMeasuredNoiseMargin standard deviations of its measured noise. One
// pixel's measurement is a single draw of its variance: at a few samples
// per pixel a firefly whose passes happen to agree would pass for converged
// detail (a frame of 16 samples kept hundreds of such speckles). The relative
// noise is therefore the larger of the pixel's own and that of its
// neighbours in the window (without the pixel, which as a firefly outweighs
// them all); a true highlight among converged pixels has a small one of both.
TRACER_VECTOR_KERNEL
void raiseToMeasuredNoise(const MeasuredSquares& squares, const float* filterLuminance, int y, int w, int h,
                          int begin, int end, float* threshold) {
    const std::size_t row = std::size_t(y) * std::size_t(w);
    const float *ownDifference = squares.difference.data() + row, *ownLevel = squares.level.data() + row;
    const float* differenceRows[2 * kPoolRadius + 1];
    const float* levelRows[2 * kPoolRadius + 1];
    int rows = 0;
    for (int q = std::max(y - kPoolRadius, 0); q <= std::min(y + kPoolRadius, h - 1); ++q, ++rows) {
        differenceRows[rows] = squares.rowDifferences.data() + std::size_t(q) * std::size_t(w);
        levelRows[rows] = squares.rowLevels.data() + std::size_t(q) * std::size_t(w);
    }
    switch (rows) {
        case 5: return raiseOverRows<5>(ownDifference, ownLevel, differenceRows, levelRows, filterLuminance, begin, end, threshold);
        case 4: return raiseOverRows<4>(ownDifference, ownLevel, differenceRows, levelRows, filterLuminance, begin, end, threshold);
        case 3: return raiseOverRows<3>(ownDifference, ownLevel, differenceRows, levelRows, filterLuminance, begin, end, threshold);
        case 2: return raiseOverRows<2>(ownDifference, ownLevel, differenceRows, levelRows, filterLuminance, begin, end, threshold);
        default: return raiseOverRows<1>(ownDifference, ownLevel, differenceRows, levelRows, filterLuminance, begin, end, threshold);
    }
}

}  // namespace tracer::imageops
