#include "OutlierSpreading.h"

#include "ClusterOutliers.h"
#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "OutlierThresholds.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <tuple>
#include <vector>

namespace tracer::imageops {
namespace {

// The excess is spread over this 5 x 5 B-spline window of the coarsest level,
// whose pixels cover 8 x 8 of the frame's: about 40 pixels across.
constexpr float kSpreadKernel[5] = {1.f / 16, 4.f / 16, 6.f / 16, 4.f / 16, 1.f / 16};

// One row: each pixel keeps what its threshold (held in `er` on the way in)
// allows of its colour and hands the rest to the excess planes. Pixels at or
// below their threshold, or not above zero, keep all. Answers whether any
// excess is not zero.
TRACER_VECTOR_KERNEL
bool keepBelowThresholds(const float* __restrict lum, float* __restrict r, float* __restrict g, float* __restrict b,
                         float* __restrict l, float* __restrict er, float* __restrict eg, float* __restrict eb, int w) {
    int taken = 0;  // counted in the loop: scanned afterwards, the planes cost a scalar pass each
    for (int x = 0; x < w; ++x) {
        // Plain comparisons: the fabs-spelled forms lose a tiny bound against
        // a negative luminance and divide by zero.
        const float kept = lum[x] > 0.f ? std::min(1.f, er[x] / lum[x]) : 1.f;
        er[x] = r[x] * (1.f - kept), eg[x] = g[x] * (1.f - kept), eb[x] = b[x] * (1.f - kept);
        r[x] *= kept, g[x] *= kept, b[x] *= kept, l[x] *= kept;
        taken += (er[x] != 0.f) | (eg[x] != 0.f) | (eb[x] != 0.f);
    }
    return taken > 0;
}

// The pixels [row, row + count) of measureSquares below, and each one's
// relativeMeasuredVariance (for the noise estimate) into `relativeNoise`.
TRACER_VECTOR_KERNEL
void measureSquaresRow(const FrameView& frame, float share, const MeasuredSquares& out, Plane& relativeNoise, std::size_t row,
                       int count) {
    const float *__restrict all = frame.linearColor + 4 * row, *__restrict subset = frame.subsetColor + 4 * row;
    float *__restrict d = out.difference.data() + row, *__restrict l = out.level.data() + row,
                      *__restrict relative = relativeNoise.data() + row;
    for (int x = 0; x < count; ++x) {
        const float mean = luminance(all[4 * x], all[4 * x + 1], all[4 * x + 2]);
        const float difference = mean - luminance(subset[4 * x], subset[4 * x + 1], subset[4 * x + 2]);
        d[x] = std::isfinite(difference) ? share * difference * difference : 0.f;
        l[x] = std::isfinite(mean) ? mean * mean : 0.f;
        relative[x] = relativeMeasuredVariance(mean, difference, share);
    }
    windowRowSums(d, out.rowDifferences.data() + row, count);
    windowRowSums(l, out.rowLevels.data() + row, count);
}

// Moves what outliers carry above their threshold from `colour` into
// `excess`, judging by `luminance` (first made a copy of the colour's own,
// which changes meanwhile); answers whether any pixel was an outlier.
// `scratch` holds frame-sized working planes.
bool takeOutExcess(const FrameView& frame, const PyramidLevel& level, Plane& luminance, FilterPlanes& colour,
                   RgbPlanes& excess, float factor, FilterPlanes& scratch, Plane& relativeNoise,
                   std::vector<unsigned char>& rowsWithExcess) {
    const int w = frame.width, h = frame.height;
    const bool measured = hasMeasuredNoise(frame);
    const MeasuredSquares squares{scratch.r, scratch.g, scratch.b, scratch.variance};
    const float share = measured ? subsetShare(frame) : 0.f;
    // What the thresholds below read of rows y - 2 to y + 2, in one loop.
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        const int begin = level.rowBegin[std::size_t(y)], end = level.rowEnd[std::size_t(y)];
        std::copy(colour.luminance.begin() + std::ptrdiff_t(row) + begin, colour.luminance.begin() + std::ptrdiff_t(row) + end,
                  luminance.begin() + std::ptrdiff_t(row) + begin);
        if (measured) measureSquaresRow(frame, share, squares, relativeNoise, row + std::size_t(begin), end - begin);
    });
    std::atomic<bool> any = false;
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        const int begin = level.rowBegin[std::size_t(y)], end = level.rowEnd[std::size_t(y)];
        outlierThresholds(luminance, y, w, h, begin, end, factor, excess.r.data() + row);
        if (measured) raiseToMeasuredNoise(squares, luminance.data() + row, y, w, h, begin, end, excess.r.data() + row);
        const std::size_t first = row + std::size_t(begin);
        rowsWithExcess[std::size_t(y)] =
            keepBelowThresholds(luminance.data() + first, colour.r.data() + first, colour.g.data() + first, colour.b.data() + first,
                                colour.luminance.data() + first, excess.r.data() + first, excess.g.data() + first,
                                excess.b.data() + first, end - begin);
        if (rowsWithExcess[std::size_t(y)]) any.store(true, std::memory_order_relaxed);
    });
    return any.load();
}

// Block averages of the frame-sized `excess` over the coarsest level's pixels.
// Rows without excess (most of them) hold only zeros and are passed over.
void gatherToCoarsest(const RgbPlanes& excess, const std::vector<unsigned char>& rowsWithExcess, const PyramidLevel& fine,
                      const PyramidLevel& coarsest, int blockSide, RgbPlanes& out) {
    forEachRow(coarsest.height, [&](int cy) {
        for (int cx = 0; cx < coarsest.width; ++cx) {
            float sum[3] = {0.f, 0.f, 0.f};
            // Zero outside the work regions: adding it changes no sum.
            for (int y = cy * blockSide; y < std::min((cy + 1) * blockSide, fine.height); ++y)
                for (int x = rowsWithExcess[std::size_t(y)] ? std::max(cx * blockSide, fine.rowBegin[std::size_t(y)]) : 0,
                         xEnd = rowsWithExcess[std::size_t(y)] ? std::min((cx + 1) * blockSide, fine.rowEnd[std::size_t(y)]) : 0;
                     x < xEnd; ++x) {
                    const std::size_t i = std::size_t(y) * std::size_t(fine.width) + std::size_t(x);
                    sum[0] += excess.r[i], sum[1] += excess.g[i], sum[2] += excess.b[i];
                }
            // Per frame pixel of the block, as if every block were whole: the
            // upsampling spreads it back over blockSide^2 frame pixels.
            const float share = 1.f / float(blockSide * blockSide);
            const std::size_t c = std::size_t(cy) * std::size_t(coarsest.width) + std::size_t(cx);
            out.r[c] = sum[0] * share, out.g[c] = sum[1] * share, out.b[c] = sum[2] * share;
        }
    });
}

// The window's taps and their kernel weights, with the distance each spans.
struct WindowTap {
    int dx, dy;
    float kernel, distance;
};

constexpr int kWindowTaps = 25;

std::array<WindowTap, kWindowTaps> windowTaps() {
    std::array<WindowTap, kWindowTaps> taps{};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            taps[std::size_t((dy + 2) * 5 + dx + 2)] = {dx, dy, kSpreadKernel[dx + 2] * kSpreadKernel[dy + 2],
                                                        std::sqrt(float(dx * dx + dy * dy))};
    return taps;
}

// The weight of the tap (dx, dy) away from each pixel x in [begin, end) of
// row y, into weights[x - x0]: how much the two coarse pixels belong to one
// surface. Symmetric, so that weights normalised at the source hand on
// exactly what the source had. One loop without branches, so that it
// vectorises.
TRACER_VECTOR_KERNEL
void windowTapWeights(const GuidePlanes& g, int w, int y, int x0, int begin, int end, const WindowTap& tap,
                      float* __restrict weights) {
    const std::size_t row = std::size_t(y) * std::size_t(w), tapRow = std::size_t(y + tap.dy) * std::size_t(w);
    const float *__restrict nx = g.nx.data(), *__restrict ny = g.ny.data(), *__restrict nz = g.nz.data(),
                *__restrict none = g.noSurface.data(), *__restrict inverseLength2 = g.inverseNormalLength2.data(),
                *__restrict depth = g.depth.data(), *__restrict slope = g.depthSlope.data();
    for (int x = begin; x < end; ++x) {
        const std::size_t p = row + std::size_t(x), q = tapRow + std::size_t(x + tap.dx);
        // The looser of the two pixels' depth tolerances (as
        // inverseDepthTolerance), so that the weight is the same both ways.
        const float tolerance =
            larger(kDepthSlopeTolerance * slope[p] * tap.distance + kDepthRelativeTolerance * std::fabs(depth[p]),
                    kDepthSlopeTolerance * slope[q] * tap.distance + kDepthRelativeTolerance * std::fabs(depth[q])) +
            1e-6f;
        const float normal = normalWeight(nx[p] * nx[q] + ny[p] * ny[q] + nz[p] * nz[q] + none[p] * none[q],
                                          inverseLength2[p], inverseLength2[q]);
        weights[x - x0] = tap.kernel * normal * expNegative(std::fabs(depth[p] - depth[q]) / tolerance);
    }
}

// Pixels of a row handled at once: the weights of a chunk stay on the stack.
constexpr int kSpreadChunk = 64;

// Calls tapFn(tap, begin, end) for each tap of the window around the pixels
// [x0, x0 + count) of row y, with those pixels whose tap lies inside the level.
template <class TapFn>
void forWindowTaps(const PyramidLevel& level, int y, int x0, int count, const TapFn& tapFn) {
    static const std::array<WindowTap, kWindowTaps> taps = windowTaps();
    for (const WindowTap& tap : taps) {
        if (y + tap.dy < 0 || y + tap.dy >= level.height) continue;
        const int begin = std::max(x0, -tap.dx), end = std::min(x0 + count, level.width - tap.dx);
        if (begin < end) tapFn(tap, begin, end);
    }
}

// Calls chunkFn(x0, count) over row y's pixels in chunks.
template <class ChunkFn>
void forChunks(int width, const ChunkFn& chunkFn) {
    for (int x0 = 0; x0 < width; x0 += kSpreadChunk) chunkFn(x0, std::min(kSpreadChunk, width - x0));
}

// Spreads `excess` over the surfaces around each source pixel; every source
// hands on all it had (its weights are normalised over its own window).
// Rows without excess (the sky's, most of them) are passed over, found on
// the way into rowsWithExcess: a row whose window holds none gets zero.
void spreadOverSurfaces(const PyramidLevel& level, RgbPlanes& excess, RgbPlanes& spread, std::vector<unsigned char>& rowsWithExcess) {
    const GuidePlanes& g = level.guides;
    const int w = level.width;
    // First each source's excess over its total outgoing weight, in place.
    forEachRow(level.height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        auto taken = [&](const Plane& p) { return std::any_of(p.begin() + std::ptrdiff_t(row), p.begin() + std::ptrdiff_t(row) + w, [](float v) { return v != 0.f; }); };
        rowsWithExcess[std::size_t(y)] = taken(excess.r) || taken(excess.g) || taken(excess.b);
        if (!rowsWithExcess[std::size_t(y)]) return;
        forChunks(w, [&](int x0, int count) {
            float weights[kSpreadChunk], total[kSpreadChunk] = {};
            forWindowTaps(level, y, x0, count, [&](const WindowTap& tap, int begin, int end) {
                windowTapWeights(g, w, y, x0, begin, end, tap, weights);
                for (int k = begin - x0; k < end - x0; ++k) total[k] += weights[k];
            });
            for (int k = 0; k < count; ++k) {
                const float inv = 1.f / total[k];  // the source itself always counts
                for (Plane* p : {&excess.r, &excess.g, &excess.b}) (*p)[row + std::size_t(x0 + k)] *= inv;
            }
        });
    });
    forEachRow(level.height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        const auto windowRows = rowsWithExcess.begin() + std::max(y - 2, 0);
        if (std::none_of(windowRows, rowsWithExcess.begin() + std::min(y + 3, level.height), [](unsigned char any) { return any; })) {
            for (Plane* p : {&spread.r, &spread.g, &spread.b}) std::fill_n(p->begin() + std::ptrdiff_t(row), w, 0.f);
            return;
        }
        forChunks(w, [&](int x0, int count) {
            float weights[kSpreadChunk], r[kSpreadChunk] = {}, gr[kSpreadChunk] = {}, b[kSpreadChunk] = {};
            forWindowTaps(level, y, x0, count, [&](const WindowTap& tap, int begin, int end) {
                windowTapWeights(g, w, y, x0, begin, end, tap, weights);
                // The tap's pixel for chunk position k.
                const std::ptrdiff_t shift = std::ptrdiff_t(row) + std::ptrdiff_t(tap.dy) * w + tap.dx + x0;
                const float *__restrict er = excess.r.data() + shift, *__restrict eg = excess.g.data() + shift,
                            *__restrict eb = excess.b.data() + shift;
                for (int k = begin - x0; k < end - x0; ++k)
                    r[k] += weights[k] * er[k], gr[k] += weights[k] * eg[k], b[k] += weights[k] * eb[k];
            });
            std::copy_n(r, count, spread.r.begin() + std::ptrdiff_t(row) + x0);
            std::copy_n(gr, count, spread.g.begin() + std::ptrdiff_t(row) + x0);
            std::copy_n(b, count, spread.b.begin() + std::ptrdiff_t(row) + x0);
        });
    });
}

// One coarse pixel's spread and guides.
struct SpreadCorner {
    float r, g, b, nx, ny, nz, noSurface, inverseLength2, depth;

    SpreadCorner(const PyramidLevel& level, const RgbPlanes& spread, int x, int y) {
        const std::size_t q = std::size_t(y) * std::size_t(level.width) + std::size_t(x);
        const GuidePlanes& g = level.guides;
        r = spread.r[q], this->g = spread.g[q], b = spread.b[q];
        nx = g.nx[q], ny = g.ny[q], nz = g.nz[q], noSurface = g.noSurface[q];
        inverseLength2 = g.inverseNormalLength2[q], depth = g.depth[q];
    }
};

// The four coarse pixels around a span of frame pixels, and their weights
// down the frame pixels' row.
struct SpreadCorners {
    SpreadCorner lowLeft, lowRight, highLeft, highRight;
    float lowWeight, highWeight;
};

// Rows of the frame level.
struct SpreadRow {
    const float *nx, *ny, *nz, *noSurface, *inverseLength2, *depth, *slope;
    float *r, *g, *b, *luminance;

    SpreadRow(PyramidLevel& level, int y) {
        const std::size_t row = std::size_t(y) * std::size_t(level.width);
        const GuidePlanes& guides = level.guides;
        nx = guides.nx.data() + row, ny = guides.ny.data() + row, nz = guides.nz.data() + row;
        noSurface = guides.noSurface.data() + row, inverseLength2 = guides.inverseNormalLength2.data() + row;
        depth = guides.depth.data() + row, slope = guides.depthSlope.data() + row;
        FilterPlanes& colour = level.ping;
        r = colour.r.data() + row, g = colour.g.data() + row, b = colour.b.data() + row;
        luminance = colour.luminance.data() + row;
    }
};

// Adds to frame pixels [begin, end) of a row, all between the same four
// coarse pixels (the left ones at coarse column `left`), their spread
// interpolated bilinearly among those on each pixel's own surface. One loop
// over the span, so that it vectorises.
TRACER_VECTOR_KERNEL
void addSpreadSpan(const SpreadCorners& c, const SpreadRow& f, int begin, int end, int left, int blockSide) {
    const float scale = 1.f / float(blockSide);
    // Each iteration reads and writes its own frame pixel only.
#pragma GCC ivdep
    for (int x = begin; x < end; ++x) {
        const float fx = smaller(larger((float(x) + 0.5f) * scale - 0.5f - float(left), 0.f), 1.f);
        const float inverseTolerance = 1.f / (kDepthSlopeTolerance * f.slope[x] * float(blockSide) +
                                              kDepthRelativeTolerance * std::fabs(f.depth[x]) + 1e-6f);
        float weightSum = 0.f, sum[3] = {0.f, 0.f, 0.f};
        auto corner = [&](const SpreadCorner& q, float bilinear) {
            const float dot = f.nx[x] * q.nx + f.ny[x] * q.ny + f.nz[x] * q.nz + f.noSurface[x] * q.noSurface;
            const float w = bilinear * normalWeight(dot, f.inverseLength2[x], q.inverseLength2) *
                            expNegative(std::fabs(q.depth - f.depth[x]) * inverseTolerance);
            weightSum += w;
            sum[0] += w * q.r, sum[1] += w * q.g, sum[2] += w * q.b;
        };
        corner(c.lowLeft, (1.f - fx) * c.lowWeight);
        corner(c.lowRight, fx * c.lowWeight);
        corner(c.highLeft, (1.f - fx) * c.highWeight);
        corner(c.highRight, fx * c.highWeight);
        // 1 / weightSum, fading to nothing for a pixel on none of their
        // surfaces (written without a branch).
        const float inv = weightSum / (weightSum * weightSum + 1e-12f);
        const float r = f.r[x] + sum[0] * inv, g = f.g[x] + sum[1] * inv, b = f.b[x] + sum[2] * inv;
        f.r[x] = r, f.g[x] = g, f.b[x] = b;
        f.luminance[x] = luminance(r, g, b);
    }
}

// Adds the coarse `spread` to the frame's colour, interpolated bilinearly
// among the coarse pixels on the frame pixel's own surface.
void addSpread(const PyramidLevel& coarsest, const RgbPlanes& spread, PyramidLevel& fine, int blockSide) {
    const float scale = 1.f / float(blockSide);
    const int cw = coarsest.width;
    forEachRow(fine.height, [&](int y) {
        const float v = std::clamp((float(y) + 0.5f) * scale - 0.5f, 0.f, float(coarsest.height - 1));
        const int y0 = std::min(int(v), coarsest.height - 1), y1 = std::min(y0 + 1, coarsest.height - 1);
        const float fy = v - float(y0);
        const SpreadRow row(fine, y);
        // Frame pixels between coarse columns cx and cx + 1 (clamped at the
        // ends, where the first and last spans reach the frame's border),
        // from the spans that may reach the row's work region.
        const int regionBegin = fine.rowBegin[std::size_t(y)], regionEnd = fine.rowEnd[std::size_t(y)];
        const int firstSpan = regionBegin < regionEnd ? std::max(regionBegin / blockSide - 1, 0) : cw;
        for (int cx = firstSpan; cx < std::min(regionEnd / blockSide + 1, cw); ++cx) {
            // Within the row's work region, outside of which nothing is written.
            const int begin = std::max(cx == 0 ? 0 : blockSide * cx + blockSide / 2, fine.rowBegin[std::size_t(y)]);
            const int end = std::min(cx == cw - 1 ? fine.width : blockSide * (cx + 1) + blockSide / 2,
                                     fine.rowEnd[std::size_t(y)]);
            if (begin >= end) continue;
            const int right = std::min(cx + 1, cw - 1);
            // Far from every outlier, as most of the frame is: nothing to add,
            // known before the corners are gathered.
            auto spreadAt = [&](int column, int coarseRow) {
                const std::size_t q = std::size_t(coarseRow) * std::size_t(cw) + std::size_t(column);
                return spread.r[q] + spread.g[q] + spread.b[q];
            };
            if (0.f + spreadAt(cx, y0) + spreadAt(right, y0) + spreadAt(cx, y1) + spreadAt(right, y1) == 0.f) continue;
            const SpreadCorners corners{SpreadCorner(coarsest, spread, cx, y0), SpreadCorner(coarsest, spread, right, y0),
                                        SpreadCorner(coarsest, spread, cx, y1), SpreadCorner(coarsest, spread, right, y1),
                                        1.f - fy, fy};
            addSpreadSpan(corners, row, begin, end, cx, blockSide);
        }
    });
}

}  // namespace

void spreadOutliers(const FrameView& view, DenoiserScratch& s) {
    PyramidLevel& frame = s.levels[0];
    PyramidLevel& coarsest = s.coarsest();
    const int blockSide = 1 << (kPyramidLevels - 1);
    const float factor = outlierFactor(view.sampleCount);
    const bool singles = takeOutExcess(view, frame, frame.pong.luminance, frame.ping, s.excess, factor, frame.pong,
                                       s.relativeNoise, s.rowsWithExcess);
    // Clusters are judged on what the single outliers left.
    const bool clusters = takeOutClusterExcess(view, s, factor);
    if (singles || clusters) {
        gatherToCoarsest(s.excess, s.rowsWithExcess, frame, coarsest, blockSide, s.coarseExcess);
        spreadOverSurfaces(coarsest, s.coarseExcess, s.spreadExcess, s.coarseRowsWithExcess);
        addSpread(coarsest, s.spreadExcess, frame, blockSide);
    }
}

}  // namespace tracer::imageops
