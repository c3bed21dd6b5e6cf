#include "ClusterOutliers.h"

#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "OutlierThresholds.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tracer::imageops {
namespace {

// A block is judged against a surface in one light: where the most and least
// visible of the 3 x 3 blocks around lie further apart than this many
// standard deviations of the two (as visibilityPenalty weighs them), its
// brightness is explained by its guides (a sun patch's corner, which the
// frame's border cuts off, stands alone one level up).
constexpr float kVisibilityExplains = 2.f;

bool inChangingLight(const PyramidLevel& coarse, int cx, int cy) {
    const Plane& visibility = coarse.guides.visibility;
    float least = 1.f, most = 0.f;
    for (int qy = std::max(cy - 1, 0); qy <= std::min(cy + 1, coarse.height - 1); ++qy)
        for (int qx = std::max(cx - 1, 0); qx <= std::min(cx + 1, coarse.width - 1); ++qx) {
            const float v = visibility[std::size_t(qy) * std::size_t(coarse.width) + std::size_t(qx)];
            least = std::min(least, v), most = std::max(most, v);
        }
    return most > least &&
           visibilityPenalty(most, least, coarse.visibilityNoise) > 0.5f * kVisibilityExplains * kVisibilityExplains;
}

// Each level-1 pixel's mean luminance of its 2 x 2 frame pixels (single
// outliers gone) and its measured squares, as a frame pixel's: the variance
// of the pixels' sum, their noise taken as independent (the frame pixels'
// relative measured variance times their squared luminance: four draws where
// the difference of the sums is one), and the squared sum, in the row's work
// region, with their window sums.
void measureBlocks(const PyramidLevel& frame, const Plane& relativeNoise, const PyramidLevel& coarse, CoarseOutlierScratch& out) {
    forEachRow(coarse.height, [&](int cy) {
        const std::size_t row = std::size_t(cy) * std::size_t(coarse.width);
        const int begin = coarse.rowBegin[std::size_t(cy)], end = coarse.rowEnd[std::size_t(cy)];
        float *sum = out.luminance.data() + row, *variance = out.difference.data() + row;
        std::fill(sum + begin, sum + end, 0.f);
        std::fill(variance + begin, variance + end, 0.f);
        const int fineEnd = std::min(2 * end, frame.width);
        for (int y = 2 * cy; y < std::min(2 * cy + 2, frame.height); ++y) {
            const float* l = frame.ping.luminance.data() + std::size_t(y) * std::size_t(frame.width);
            const float* relative = relativeNoise.data() + std::size_t(y) * std::size_t(frame.width);
            for (int x = 2 * begin; x < fineEnd; ++x) {
                sum[x / 2] += l[x];
                // A pixel without a measure (not finite) adds no noise.
                const float v = relative[x] * l[x] * l[x];
                variance[x / 2] += std::isfinite(v) ? v : 0.f;
            }
        }
        float* level = out.level.data() + row;
        for (int cx = begin; cx < end; ++cx) {
            const int pixels = (std::min(2 * cx + 2, frame.width) - 2 * cx) * (std::min(2 * cy + 2, frame.height) - 2 * cy);
            level[cx] = sum[cx] * sum[cx];
            sum[cx] /= float(pixels);
        }
        windowRowSums(variance + begin, out.rowDifferences.data() + row + begin, end - begin);
        windowRowSums(level + begin, out.rowLevels.data() + row + begin, end - begin);
    });
}

// Each block's threshold and whether its mean exceeds it where its light
// does not change (1 or 0 over the whole row); whether each row holds any.
void findClusterBlocks(const PyramidLevel& coarse, float factor, CoarseOutlierScratch& c) {
    const int w = coarse.width, h = coarse.height;
    const MeasuredSquares squares{c.difference, c.level, c.rowDifferences, c.rowLevels};
    forEachRow(h, [&](int cy) {
        const std::size_t row = std::size_t(cy) * std::size_t(w);
        const int begin = coarse.rowBegin[std::size_t(cy)], end = coarse.rowEnd[std::size_t(cy)];
        float* threshold = c.threshold.data() + row;
        outlierThresholds(c.luminance, cy, w, h, begin, end, factor, threshold);
        raiseToMeasuredNoise(squares, c.luminance.data() + row, cy, w, h, begin, end, threshold);
        std::fill_n(c.clusterBlock.begin() + std::ptrdiff_t(row), w, 0.f);
        bool any = false;
        for (int cx = begin; cx < end; ++cx)
            if (c.luminance[row + std::size_t(cx)] > threshold[cx] && !inChangingLight(coarse, cx, cy))
                c.clusterBlock[row + std::size_t(cx)] = 1.f, any = true;
        c.rowsWithClusters[std::size_t(cy)] = any;
    });
}

// Marks the blocks of row cy within one of a cluster's block (its own
// included), those whose light changes left out (their guides explain them);
// answers whether any lies near a cluster's row (the row's marks are left as
// they were where none does).
bool markNearClusters(const PyramidLevel& coarse, CoarseOutlierScratch& c, int cy) {
    const int w = coarse.width, h = coarse.height;
    const int firstRow = std::max(cy - 1, 0), lastRow = std::min(cy + 1, h - 1);
    bool any = false;
    for (int qy = firstRow; qy <= lastRow; ++qy) any |= c.rowsWithClusters[std::size_t(qy)] != 0;
    if (!any) return false;
    const std::size_t row = std::size_t(cy) * std::size_t(w);
    for (int cx = 0; cx < w; ++cx) {
        float near = 0.f;
        for (int qy = firstRow; qy <= lastRow; ++qy)
            for (int qx = std::max(cx - 1, 0); qx <= std::min(cx + 1, w - 1); ++qx)
                near = std::max(near, c.clusterBlock[std::size_t(qy) * std::size_t(w) + std::size_t(qx)]);
        c.nearCluster[row + std::size_t(cx)] = near > 0.f && !inChangingLight(coarse, cx, cy) ? 1.f : 0.f;
    }
    return true;
}

// Frame row y's thresholds for x in [begin, end), on their way in each
// pixel's measured-noise floor: near a cluster the larger of that and the
// block's threshold, elsewhere none. One loop without branches, so that it
// vectorises.
TRACER_VECTOR_KERNEL
void fineThresholds(const float* __restrict near, const float* __restrict blockThreshold, int begin, int end,
                    float* __restrict threshold) {
    for (int x = begin; x < end; ++x)
        threshold[x] = near[x / 2] > 0.f ? std::max(threshold[x], blockThreshold[x / 2]) : std::numeric_limits<float>::infinity();
}

// Takes what each pixel of the frame's row y in [begin, end) holds above its
// threshold out of its colour into `excess`; answers whether any was taken.
// One loop without branches, so that it vectorises.
TRACER_VECTOR_KERNEL
bool keepBelowRow(PyramidLevel& frame, RgbPlanes& excess, int y, int begin, int end, const float* __restrict threshold) {
    const std::size_t row = std::size_t(y) * std::size_t(frame.width);
    float *__restrict r = frame.ping.r.data() + row, *__restrict g = frame.ping.g.data() + row,
                      *__restrict b = frame.ping.b.data() + row, *__restrict l = frame.ping.luminance.data() + row;
    float *__restrict er = excess.r.data() + row, *__restrict eg = excess.g.data() + row, *__restrict eb = excess.b.data() + row;
    int taken = 0;
    for (int x = begin; x < end; ++x) {
        const float share = l[x] > threshold[x] ? (l[x] - threshold[x]) / l[x] : 0.f;  // NaN: none
        er[x] += r[x] * share, eg[x] += g[x] * share, eb[x] += b[x] * share;
        r[x] -= r[x] * share, g[x] -= g[x] * share, b[x] -= b[x] * share, l[x] -= l[x] * share;
        taken += share > 0.f;
    }
    return taken > 0;
}

}  // namespace

bool takeOutClusterExcess(const FrameView& view, DenoiserScratch& s, float factor) {
    if (!hasMeasuredNoise(view)) return false;
    PyramidLevel& frame = s.levels[0];
    const PyramidLevel& coarse = s.levels[1];
    CoarseOutlierScratch& c = s.coarseOutliers;
    measureBlocks(frame, s.relativeNoise, coarse, c);
    findClusterBlocks(coarse, factor, c);
    // The frame's measured squares and judged luminance, as the single outliers' rule left them.
    const MeasuredSquares squares{frame.pong.r, frame.pong.g, frame.pong.b, frame.pong.variance};
    std::atomic<bool> any = false;
    // Each block row's marks, then the frame's two rows over it, in one loop.
    forEachRow(coarse.height, [&](int cy) {
        if (!markNearClusters(coarse, c, cy)) return;
        const std::size_t blocks = std::size_t(cy) * std::size_t(coarse.width);
        for (int y = 2 * cy; y < std::min(2 * cy + 2, frame.height); ++y) {
            const std::size_t row = std::size_t(y) * std::size_t(frame.width);
            const int begin = frame.rowBegin[std::size_t(y)], end = frame.rowEnd[std::size_t(y)];
            float* threshold = c.fineThreshold.data() + row;
            std::fill(threshold + begin, threshold + end, 0.f);
            raiseToMeasuredNoise(squares, frame.pong.luminance.data() + row, y, frame.width, frame.height, begin, end, threshold);
            fineThresholds(c.nearCluster.data() + blocks, c.threshold.data() + blocks, begin, end, threshold);
            if (!keepBelowRow(frame, s.excess, y, begin, end, threshold)) continue;
            s.rowsWithExcess[std::size_t(y)] = 1;
            any.store(true, std::memory_order_relaxed);
        }
    });
    return any.load();
}

}  // namespace tracer::imageops
