#include "EdgeAvoidingPass.h"

#include "FlushDenormals.h"
#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tracer::imageops {
namespace {

// Luminance differences are compared with the noise both pixels carry: a
// difference of kLuminanceSigma standard deviations of that noise keeps
// weight exp(-1/2).
constexpr float kLuminanceSigma = 2.5f;
constexpr float kLuminanceScale = 1.f / (2.f * kLuminanceSigma * kLuminanceSigma);

constexpr float kKernel[3] = {0.25f, 0.5f, 0.25f};

// Pixels per inner loop: long enough to vectorise, short enough that the
// accumulators stay on the stack.
constexpr int kChunk = 64;

struct Accumulators {
    float weight[kChunk], r[kChunk], g[kChunk], b[kChunk], variance[kChunk];
    float depthScale[kChunk];        // 1 / allowed depth difference of each centre
    float visibilitySpread[kChunk];  // each centre's visibilitySpread, the same for all its taps
};

// Adds one tap, (dx, dy) * step away, to the centres x0 .. x0 + count - 1 of
// row y. The caller has checked the tap's row; its columns are clipped here,
// so the loop itself has no bounds test. Paired (the caller has checked that
// row 2 y - qy lies inside the level), the tap opposite is compared too, and
// the larger difference counts for both. Inlined into filterRow, whatever its
// instruction set: there the accumulators are the caller's own, and the loop
// vectorises (unpaired: the choice is made outside the loop, which keeps it
// free of branches). kVisibility false: the caller has found every visibility
// guide the taps compare equal, so that each visibility penalty would be 0
// exactly and is left out.
template <bool kPaired, bool kVisibility>
[[gnu::always_inline]] inline void addTap(const PyramidLevel& level, const FilterPlanes& in, int y, int x0, int count, int dx, int qy,
            float kernel, float luminanceScale, Accumulators& acc) {
    const int w = level.width;
    const int begin = std::max(x0, -dx), end = std::min(x0 + count, w - dx);
    const std::size_t p0 = std::size_t(y) * std::size_t(w), q0 = std::size_t(qy) * std::size_t(w);
    const std::size_t o0 = std::size_t(2 * y - qy) * std::size_t(w);
    const GuidePlanes& g = level.guides;
    const float *__restrict nx = g.nx.data(), *__restrict ny = g.ny.data(), *__restrict nz = g.nz.data(),
                *__restrict none = g.noSurface.data(), *__restrict inverseLength2 = g.inverseNormalLength2.data(),
                *__restrict depth = g.depth.data(), *__restrict visibility = g.visibility.data();
    const float visibilityNoise = level.visibilityNoise;
    const float *__restrict lum = in.luminance.data(), *__restrict var = in.variance.data(),
                *__restrict r = in.r.data(), *__restrict gr = in.g.data(), *__restrict b = in.b.data();
    for (int x = begin; x < end; ++x) {
        const std::size_t p = p0 + std::size_t(x), q = q0 + std::size_t(x + dx);
        const int k = x - x0;
        const float normal = normalWeight(nx[p] * nx[q] + ny[p] * ny[q] + nz[p] * nz[q] + none[p] * none[q],
                                          inverseLength2[p], inverseLength2[q]);
        const float dl = lum[q] - lum[p];
        // Both pixels are noisy estimates, so their difference carries both
        // variances; a pixel estimated as noise-free still accepts a noisy
        // neighbour's share.
        const float noise = var[p] + var[q] + 1e-12f;
        float range = dl * dl / noise;
        if constexpr (kPaired) {
            // The opposite tap, or this one again where it lies outside the row.
            const int ox = x - dx;
            const std::size_t o = ox >= 0 && ox < w ? o0 + std::size_t(ox) : q;
            const float opposite = lum[o] - lum[p];
            range = larger(range, opposite * opposite / (var[p] + var[o] + 1e-12f));
        }
        float penalty = range * luminanceScale + std::fabs(depth[q] - depth[p]) * acc.depthScale[k];
        if constexpr (kVisibility)
            penalty += visibilityPenalty(visibility[p], acc.visibilitySpread[k], visibility[q], visibilityNoise);
        const float weight = kernel * normal * expNegative(penalty);
        acc.weight[k] += weight;
        acc.r[k] += weight * r[q];
        acc.g[k] += weight * gr[q];
        acc.b[k] += weight * b[q];
        acc.variance[k] += weight * weight * var[q];
    }
}

// The centre tap of the centres x0 .. x0 + count - 1 of row y: as addTap with
// the tap on the centre itself, whose luminance and depth differences are
// zero (its exponential exactly one), so that only the normal's weight is
// left to compute.
[[gnu::always_inline]] inline void addCentreTap(const PyramidLevel& level, const FilterPlanes& in, int y, int x0, int count,
                                                float kernel, Accumulators& acc) {
    const std::size_t p0 = std::size_t(y) * std::size_t(level.width) + std::size_t(x0);
    const GuidePlanes& g = level.guides;
    const float *__restrict nx = g.nx.data() + p0, *__restrict ny = g.ny.data() + p0, *__restrict nz = g.nz.data() + p0,
                *__restrict none = g.noSurface.data() + p0, *__restrict inverseLength2 = g.inverseNormalLength2.data() + p0;
    const float *__restrict var = in.variance.data() + p0, *__restrict r = in.r.data() + p0, *__restrict gr = in.g.data() + p0,
                *__restrict b = in.b.data() + p0;
    for (int k = 0; k < count; ++k) {
        const float normal = normalWeight(nx[k] * nx[k] + ny[k] * ny[k] + nz[k] * nz[k] + none[k] * none[k], inverseLength2[k],
                                          inverseLength2[k]);
        const float weight = kernel * normal;
        acc.weight[k] += weight;
        acc.r[k] += weight * r[k];
        acc.g[k] += weight * gr[k];
        acc.b[k] += weight * b[k];
        acc.variance[k] += weight * weight * var[k];
    }
}

void copyRun(const FilterPlanes& in, FilterPlanes& out, std::size_t begin, int count) {
    const std::pair<const Plane*, Plane*> planes[] = {{&in.r, &out.r}, {&in.g, &out.g}, {&in.b, &out.b},
                                                      {&in.luminance, &out.luminance}, {&in.variance, &out.variance}};
    for (const auto& [from, to] : planes)
        std::copy_n(from->begin() + std::ptrdiff_t(begin), count, to->begin() + std::ptrdiff_t(begin));
}

// Whether the visibility guides that the taps of the centres [x0, x0 + count)
// of row y compare (the three rows and the three column spans they reach,
// the opposite taps included) all hold one value: in a run fully lit or fully
// shadowed, no visibility penalty needs computing. Inlined into filterRun.
[[gnu::always_inline]] inline bool uniformVisibility(const PyramidLevel& level, int y, int step, int x0, int count) {
    const int w = level.width, h = level.height;
    const float* visibility = level.guides.visibility.data();
    const float value = visibility[std::size_t(y) * std::size_t(w) + std::size_t(x0)];
    // The three column spans of a row together: one span, step wider either side.
    const int begin = std::max(x0 - step, 0), end = std::min(x0 + count + step, w);
    int differing = 0;
    for (int qy = y - step; qy <= y + step; qy += step) {
        if (qy < 0 || qy >= h) continue;
        const float* row = visibility + std::size_t(qy) * std::size_t(w);
        for (int x = begin; x < end; ++x) differing += row[x] != value;
    }
    return differing == 0;
}

// Filters the pixels [x0, x0 + count) of row y (count at most kChunk) from
// `in` into `out`.
TRACER_VECTOR_KERNEL
void filterRun(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float luminanceScale,
               RangeWeights rangeWeights, int y, int x0, int count) {
    const int h = level.height;
    const std::size_t row = std::size_t(y) * std::size_t(level.width);
    // Only the run's own entries are summed into: a run is often a single
    // group of kNoiseGroup pixels, and clearing all kChunk took a tenth of it.
    Accumulators acc;
    for (float* sum : {acc.weight, acc.r, acc.g, acc.b, acc.variance}) std::fill_n(sum, count, 0.f);
    for (int k = 0; k < count; ++k) {
        const std::size_t p = row + std::size_t(x0 + k);
        acc.depthScale[k] = inverseDepthTolerance(level.guides, p, float(step));
        acc.visibilitySpread[k] = visibilitySpread(level.guides.visibility[p]);
    }
    const bool visibility = !uniformVisibility(level, y, step, x0, count);
    for (int ky = 0; ky < 3; ++ky) {
        const int qy = y + (ky - 1) * step;
        if (qy < 0 || qy >= h) continue;
        const bool paired = rangeWeights == RangeWeights::Paired && 2 * y - qy >= 0 && 2 * y - qy < h;
        for (int kx = 0; kx < 3; ++kx) {
            const int dx = (kx - 1) * step;
            const float kernel = kKernel[kx] * kKernel[ky];
            if (dx == 0 && qy == y)
                addCentreTap(level, in, y, x0, count, kernel, acc);
            else if (paired && visibility)
                addTap<true, true>(level, in, y, x0, count, dx, qy, kernel, luminanceScale, acc);
            else if (paired)
                addTap<true, false>(level, in, y, x0, count, dx, qy, kernel, luminanceScale, acc);
            else if (visibility)
                addTap<false, true>(level, in, y, x0, count, dx, qy, kernel, luminanceScale, acc);
            else
                addTap<false, false>(level, in, y, x0, count, dx, qy, kernel, luminanceScale, acc);
        }
    }
    // The centre tap matches itself in every guide, so the weight sum
    // is never zero.
    for (int k = 0; k < count; ++k) {
        const std::size_t p = row + std::size_t(x0 + k);
        const float inv = 1.f / acc.weight[k];
        out.r[p] = acc.r[k] * inv;
        out.g[p] = acc.g[k] * inv;
        out.b[p] = acc.b[k] * inv;
        out.luminance[p] = luminance(out.r[p], out.g[p], out.b[p]);
        out.variance[p] = acc.variance[k] * inv * inv;
    }
}

// Filters row y of the level from `in` into `out`; runs of pixels whose noise
// is invisible are copied.
void filterRow(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float luminanceScale,
               RangeWeights rangeWeights, int y) {
    const FlushDenormalsToZero flush;
    const std::size_t row = std::size_t(y) * std::size_t(level.width);
    forNoiseRuns(in.variance.data() + row, in.luminance.data() + row, level.rowBegin[std::size_t(y)],
                 level.rowEnd[std::size_t(y)], kChunk, [&](int x0, int count, bool negligible) {
                     if (negligible)
                         copyRun(in, out, row + std::size_t(x0), count);
                     else
                         filterRun(level, in, out, step, luminanceScale, rangeWeights, y, x0, count);
                 });
}

}  // namespace

void edgeAvoidingPass(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float sigmaScale,
                      RangeWeights rangeWeights) {
    forEachRow(level.height, [&](int y) { edgeAvoidingPassRow(level, in, out, step, sigmaScale, rangeWeights, y); });
}

void edgeAvoidingPassRow(const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int step, float sigmaScale,
                         RangeWeights rangeWeights, int y) {
    filterRow(level, in, out, step, kLuminanceScale / (sigmaScale * sigmaScale), rangeWeights, y);
}

}  // namespace tracer::imageops
