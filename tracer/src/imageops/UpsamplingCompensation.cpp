#include "UpsamplingCompensation.h"

#include "GuideWeights.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <cmath>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace tracer::imageops {
namespace {

// A block's mean of the bilinear interpolation, per axis: its own coarse
// pixel 3/4, each neighbour 1/8.
constexpr float kOwnShare = 0.75f, kNeighbourShare = 0.125f;

// Neighbour q's share in the block mean of pixel p: kNeighbourShare where q
// lies on p's surface as the rebuild tells them apart (its taps lie two fine
// pixels apart), else none. Without branches, so that the loops vectorise.
inline float neighbourShare(const GuidePlanes& g, std::size_t p, std::size_t q) {
    const float normal = normalWeight(g.nx[p] * g.nx[q] + g.ny[p] * g.ny[q] + g.nz[p] * g.nz[q] + g.noSurface[p] * g.noSurface[q],
                                      g.inverseNormalLength2[p], g.inverseNormalLength2[q]);
    const bool same = (normal > 0.5f) & (std::fabs(g.depth[q] - g.depth[p]) * inverseDepthTolerance(g, p, 2.f) < 1.f);
    return same ? kNeighbourShare : 0.f;
}

// The tridiagonal systems of the block mean along one axis, a neighbour off
// the pixel's surface replaced by the pixel itself, as forward elimination
// leaves them: each pixel's coefficient of the neighbour before it, 1 / its
// pivot, and the ratio of its coefficient of the neighbour after it to the pivot.
struct Elimination {
    float *__restrict lower, *__restrict inversePivot, *__restrict upperRatio;

    // Pixel p with the neighbour shares before and after it, the previous
    // pixel's upper ratio given.
    void factor(std::size_t p, float before, float after, float previousRatio) const {
        const float pivot = kOwnShare + 2.f * kNeighbourShare - before - after - before * previousRatio;
        lower[p] = before, inversePivot[p] = 1.f / pivot, upperRatio[p] = after / pivot;
    }
};

using Channels = float* const[3];

// The columns' systems on the pixels [begin, end) of one row, all at once
// (rows `stride` apart).
TRACER_VECTOR_KERNEL
void factorColumnsOnRow(const GuidePlanes& g, const Elimination& e, std::size_t begin, std::size_t end, std::size_t stride,
                        bool first, bool last) {
    const std::size_t up = first ? 0 : stride, down = last ? 0 : stride;
    const float hasBefore = first ? 0.f : 1.f, hasAfter = last ? 0.f : 1.f;
    for (std::size_t p = begin; p < end; ++p)
        e.factor(p, hasBefore * neighbourShare(g, p, p - up), hasAfter * neighbourShare(g, p, p + down), e.upperRatio[p - up]);
}

// The forward sweep of the columns' systems on those pixels (after the row
// above them; on the first row, `stride` is 0 and lower nothing).
TRACER_VECTOR_KERNEL
void eliminateColumnsOnRow(const Elimination& e, Channels& values, std::size_t begin, std::size_t end, std::size_t stride) {
    for (float* v : values)
        for (std::size_t p = begin; p < end; ++p) v[p] = (v[p] - e.lower[p] * v[p - stride]) * e.inversePivot[p];
}

// The back substitution of the columns' systems on those pixels (after the row below them).
TRACER_VECTOR_KERNEL
void substituteColumnsOnRow(const Elimination& e, Channels& values, std::size_t begin, std::size_t end, std::size_t stride) {
    for (float* v : values)
        for (std::size_t p = begin; p < end; ++p) v[p] -= e.upperRatio[p] * v[p + stride];
}

// Columns per task of the columns' solve.
constexpr int kColumnChunk = 32;

// Row y's own system, factored and solved (each pixel depends on the last).
void solveRow(const GuidePlanes& g, const Elimination& e, Channels& values, std::size_t row, int w) {
    float previousRatio = 0.f;
    for (int x = 0; x < w; ++x) {
        const std::size_t p = row + std::size_t(x);
        const float before = x > 0 ? neighbourShare(g, p, p - 1) : 0.f, after = x + 1 < w ? neighbourShare(g, p, p + 1) : 0.f;
        e.factor(p, before, after, previousRatio);
        previousRatio = e.upperRatio[p];
    }
    for (float* v : values) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = row + std::size_t(x);
            v[p] = (v[p] - (x > 0 ? e.lower[p] * v[p - 1] : 0.f)) * e.inversePivot[p];
        }
        for (int x = w - 2; x >= 0; --x) v[row + std::size_t(x)] -= e.upperRatio[row + std::size_t(x)] * v[row + std::size_t(x) + 1];
    }
}

// values = from - values over the level's pixels.
TRACER_VECTOR_KERNEL
void subtractFrom(const float* __restrict from, float* __restrict values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) values[i] = from[i] - values[i];
}

}  // namespace

void compensateUpsampling(PyramidLevel& coarse, const FilterPlanes& filtered, std::array<Plane, 3>& solve) {
    const int w = coarse.width, h = coarse.height;
    const std::size_t pixels = coarse.pixelCount(), stride = std::size_t(w);
    const GuidePlanes& g = coarse.guides;
    Channels values = {coarse.coarseInput.r.data(), coarse.coarseInput.g.data(), coarse.coarseInput.b.data()};
    const float* results[3] = {filtered.r.data(), filtered.g.data(), filtered.b.data()};
    // The change the passes made, in the input's planes, becomes B^-1 of it.
    for (int c = 0; c < 3; ++c) subtractFrom(results[c], values[c], pixels);
    const Elimination e{solve[0].data(), solve[1].data(), solve[2].data()};
    // B = the columns' block mean after the rows': B^-1 = rows^-1 columns^-1.
    // The columns first, a chunk of them at once row by row; then each row on its own.
    tbb::parallel_for(tbb::blocked_range<int>(0, w, kColumnChunk), [&](const tbb::blocked_range<int>& columns) {
        const std::size_t x0 = std::size_t(columns.begin()), x1 = std::size_t(columns.end());
        for (int y = 0; y < h; ++y) {
            const std::size_t row = std::size_t(y) * stride;
            factorColumnsOnRow(g, e, row + x0, row + x1, stride, y == 0, y == h - 1);
            eliminateColumnsOnRow(e, values, row + x0, row + x1, y == 0 ? 0 : stride);
        }
        for (int y = h - 2; y >= 0; --y) substituteColumnsOnRow(e, values, std::size_t(y) * stride + x0, std::size_t(y) * stride + x1, stride);
    });
    forEachRow(h, [&](int y) { solveRow(g, e, values, std::size_t(y) * stride, w); });
    // The input the rebuild sees: what the passes left less B^-1 of their change.
    for (int c = 0; c < 3; ++c) subtractFrom(results[c], values[c], pixels);
}

}  // namespace tracer::imageops
