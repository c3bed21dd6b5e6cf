#include "CoarseRebuild.h"

#include "CoarseTapDepths.h"
#include "FeatureGuides.h"
#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>

namespace tracer::imageops {
namespace {

// A fine pixel whose coarse neighbours lie on its surface less than this in
// total takes their result only in proportion.
constexpr float kMinMatchingShare = 0.25f;

// Coarse pixels whose filtered luminance differs from the fine pixel's by one
// standard deviation of the fine level's input noise keep weight exp(-1/2);
// kUpsamplingRangeFloor is what the farthest keep, relative to a perfect match.
constexpr float kUpsamplingRangeVariance = 2.f;
constexpr float kUpsamplingRangeFloor = 0.02f;

// How far a pixel's detail shrinks toward the coarse interpolation: as far
// as that interpolation stands for the pixel. Where the rebuild weighs coarse
// pixels by level, by how well the coarse pixels on its surface match its
// level (their share of geometric weight, times this, at most one: a pixel
// on a line of shadow or light narrower than the coarse pixels matches none
// of them, and shrinking its detail toward them washed the line out); else
// by the share of the bilinear weight whose coarse pixels lie on its
// surface, each by at least kOnSurfaceShare of its weight (a pixel at a
// face's border is interpolated from coarse pixels further in alone, and its
// detail against them is shading, not noise).
constexpr float kLevelMatchTrust = 4.f;
constexpr float kOnSurfaceShare = 0.5f;

// How much of a slanted surface's depth slope the rebuild leaves out of the
// depth differences (CoarseTapDepths.h): all where the coarse taps' levels
// agree within the fine pixel's noise (a wall's even shading, where the old
// lean toward the nearer coarse pixel showed the coarse grid), less across a
// shading edge, whose coarse pixels differ by more: there the lean kept sun
// and shadow edges on slanted floors and faces crisper (left out whatever
// the levels, the skylit room lost 0.06 dB after 8 x 8 and the exterior
// 0.07). A spread of the three other taps' levels from the own one's summed
// in squares equal to the fine pixel's noise variance leaves exp(-1) of it out.
constexpr float kPlaneLevelScale = 1.f;
constexpr float kPlaneShareFloor = 1e-6f;

// A frame pixel is left to filterUnmatchedPixels in proportion to the
// bilinear share of its coarse pixels that lie on another surface (by depth
// and normal alone), times this: fully where a quarter of the share does
// (a pixel beside a crease whose far coarse row stands for the other face;
// its near coarse pixel, over the crease, holds half the samples of one
// further in and shows as a dash along the line).
constexpr float kUnmatchedPerOffShare = 4.f;

// Coarse columns per run of the rebuild, checked for negligible noise at once.
constexpr int kRebuildChunk = 32;

// The least spread of visibility (variance over the taps, by geometric
// weight) from which the frame's rebuild reads colour as a line over
// visibility (see interpolateByVisibility).
constexpr float kMinVisibilitySpread = 0.01f;

// Rows of one level's planes.
struct GuideRow {
    const float *depth, *slope, *nx, *ny, *nz, *noSurface, *inverseNormalLength2, *visibility;
    GuideRow(const GuidePlanes& g, std::size_t row)
        : depth(g.depth.data() + row), slope(g.depthSlope.data() + row), nx(g.nx.data() + row), ny(g.ny.data() + row),
          nz(g.nz.data() + row), noSurface(g.noSurface.data() + row),
          inverseNormalLength2(g.inverseNormalLength2.data() + row), visibility(g.visibility.data() + row) {}
};

struct CoarseRow {
    GuideRow guides;
    const float *luminance, *r, *g, *b, *beforeR, *beforeG, *beforeB;
    float visibilityNoise;
    CoarseRow(const PyramidLevel& level, const FilterPlanes& filtered, std::size_t row)
        : guides(level.guides, row), luminance(filtered.luminance.data() + row), r(filtered.r.data() + row),
          g(filtered.g.data() + row), b(filtered.b.data() + row), beforeR(level.coarseInput.r.data() + row),
          beforeG(level.coarseInput.g.data() + row), beforeB(level.coarseInput.b.data() + row),
          visibilityNoise(level.visibilityNoise) {}
};

struct FineRow {
    GuideRow guides;
    const float *noise, *detailNoise;  // the level's input noise; the noise its detail is measured against
    float *r, *g, *b, *luminance;
    float* unmatched;  // where levels are weighed: the share of each pixel its coarse pixels do not stand for
    RebuildOptions options;
    float visibilityNoise;
    FineRow(const PyramidLevel& level, FilterPlanes& out, std::size_t row, RebuildOptions options, Plane* unmatched)
        : guides(level.guides, row), noise(level.inputVariance.data() + row),
          detailNoise((options.detailAgainstFilteredNoise ? out.variance : level.inputVariance).data() + row),
          r(out.r.data() + row), g(out.g.data() + row), b(out.b.data() + row), luminance(out.luminance.data() + row),
          unmatched(unmatched ? unmatched->data() + row : nullptr), options(options), visibilityNoise(level.visibilityNoise) {}
};

// inverseDepthTolerance for a tap two fine pixels away.
[[gnu::always_inline]] inline float rebuildInverseTolerance(const FineRow& f, int x) {
    return inverseDepthTolerance(f.guides.depth[x], f.guides.slope[x], 2.f);
}

// The share of fine pixel x's detail (its luminance against the coarse
// interpolation) that stays: detail small against the pixel's noise is mostly
// noise and shrinks, as in wavelet shrinkage, by `trust` of the way.
[[gnu::always_inline]] inline float keptDetailShare(const FineRow& f, int x, float detailLuminance, float trust) {
    const float d2 = detailLuminance * detailLuminance, n2 = f.options.detailNoiseShare * f.detailNoise[x];
    return 1.f - trust * n2 * n2 / (d2 * d2 + n2 * n2 + 1e-30f);
}

// How well coarse pixel q faces as fine pixel x does (normalWeight).
[[gnu::always_inline]] inline float facingWeight(const CoarseRow& c, int q, const FineRow& f, int x) {
    return normalWeight(c.guides.nx[q] * f.guides.nx[x] + c.guides.ny[q] * f.guides.ny[x] + c.guides.nz[q] * f.guides.nz[x] +
                            c.guides.noSurface[q] * f.guides.noSurface[x],
                        c.guides.inverseNormalLength2[q], f.guides.inverseNormalLength2[x]);
}

// Rebuilds fine pixel x from the coarse pixels i of the nearer row and
// i + side of the farther one, with weights 3/4 to the nearer coarse row or
// column and 1/4 to the farther (kLevelWeighted: the options' levelWeighted).
// kVisibility false: the caller has found the visibility guides of the fine
// pixel and its coarse taps all equal, so that each penalty would be 0
// exactly and is left out. Inlined into the loops below, whatever their
// instruction set.
template <bool kLevelWeighted, bool kVisibility>
[[gnu::always_inline]] inline void rebuildPixel(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int x,
                                                int i, int side) {
    const float inverseTolerance = rebuildInverseTolerance(f, x);
    const float depth = f.guides.depth[x], level = f.luminance[x];
    const float inverseRange = 1.f / (kUpsamplingRangeVariance * f.noise[x] + 1e-30f);
    constexpr float levelShare = kLevelWeighted ? 1.f : 0.f;
    float surface = 0.f, onSurface = 0.f, levelMatch = 0.f, weightSum = 0.f, offGeometry = 0.f;
    float before[3] = {0.f, 0.f, 0.f}, after[3] = {0.f, 0.f, 0.f};
    // Inlined whatever the caller's instruction set (a lambda called out of
    // line keeps the baseline's).
    auto tap = [&](const CoarseRow& c, int q, float bilinear, float depthResidual) __attribute__((always_inline)) {
        // Depth and normal tell the surfaces apart. A coarse pixel over a
        // crease stands for one face; the other face's pixels beside it
        // find theirs among the taps on their side.
        const float facing = facingWeight(c, q, f, x);
        // Where levels are weighed, a coarse pixel across a shadow's edge
        // (direct light that arrives on one side only) counts as another
        // surface. On coarser levels that made the skylit room's sun patch
        // lose 0.2 dB after 8 x 8: its soft-edged blocks matched neither side.
        // The frame pixel's guide carries its own few samples' noise, four
        // times a coarse pixel's: judged by the coarse pixel's alone, a frame
        // pixel on a plain wall whose guide is a noisy share (a light that
        // never reaches it, as the sun outside a closed room, takes a random
        // part of its light) matched none of its coarse pixels, kept its own
        // samples and showed as a speckle.
        const float visibility =
            kLevelWeighted && kVisibility ? visibilityPenalty(f.guides.visibility[x], visibilitySpread(f.guides.visibility[x]), f.visibilityNoise,
                                                              c.guides.visibility[q], c.visibilityNoise)
                                          : 0.f;
        const float depthPenalty = std::fabs(depthResidual) * inverseTolerance;
        const float geometry =
            bilinear * facing * expNegative(kLevelWeighted && kVisibility ? depthPenalty + visibility : depthPenalty);
        // The share of the taps on another surface by depth and normal alone
        // (a shadow's edge is no other surface here).
        if constexpr (kLevelWeighted) {
            const float onGeometry = kVisibility ? facing * expNegative(depthPenalty) : geometry / bilinear;
            offGeometry += onGeometry >= kOnSurfaceShare ? 0.f : bilinear;
        }
        const float dl = c.luminance[q] - level;
        // Where levels are weighed, the coarse pixels on the fine pixel's
        // surface whose level is near the fine pixel's weigh most (a
        // shadow's edge stays sharp); none is dropped entirely, so an
        // outlier cannot reject all. Unweighed (levelShare 0), nothing
        // depends on it.
        const float similar = kLevelWeighted ? expNegative(dl * dl * inverseRange) : 0.f;
        const float w = geometry * (levelShare * similar + kUpsamplingRangeFloor);
        surface += geometry;
        onSurface += geometry >= kOnSurfaceShare * bilinear ? bilinear : 0.f;
        levelMatch += geometry * similar;
        weightSum += w;
        before[0] += w * c.beforeR[q], before[1] += w * c.beforeG[q], before[2] += w * c.beforeB[q];
        after[0] += w * c.r[q], after[1] += w * c.g[q], after[2] += w * c.b[q];
    };
    const float own = nearRow.luminance[i], sideLevel = nearRow.luminance[i + side] - own, farLevel = farRow.luminance[i] - own,
                cornerLevel = farRow.luminance[i + side] - own;
    const float levelSpread =
        kPlaneLevelScale * (sideLevel * sideLevel + farLevel * farLevel + cornerLevel * cornerLevel) / (f.noise[x] + 1e-30f);
    // None at all below kPlaneShareFloor: the tiny shares' products with the
    // slopes were denormal, and slowed the skylit room's full-HD frame by a
    // fifth (written without a comparison, so that the loop vectorises).
    const float planeShare = larger(expNegative(levelSpread) - kPlaneShareFloor, 0.f);
    const TapDepthResiduals residual = tapDepthResiduals(depth, f.guides.slope[x], nearRow.guides.depth[i], nearRow.guides.depth[i + side],
                                                         farRow.guides.depth[i], farRow.guides.depth[i + side], planeShare);
    tap(nearRow, i, 0.5625f, residual.nearOwn);
    tap(nearRow, i + side, 0.1875f, residual.nearSide);
    tap(farRow, i, 0.1875f, residual.farOwn);
    tap(farRow, i + side, 0.0625f, residual.farSide);
    // The fine pixel = the coarse result + its own detail (what the coarse
    // level could not represent). Detail small against the fine level's
    // noise is mostly noise and shrinks (as in wavelet shrinkage), as far
    // as the coarse interpolation stands for the pixel (kLevelMatchTrust);
    // a shadow's edge or a highlight stands far above it and stays.
    const float inv = 1.f / larger(weightSum, 1e-30f);
    const float rgb[3] = {f.r[x], f.g[x], f.b[x]};
    const float detail[3] = {rgb[0] - before[0] * inv, rgb[1] - before[1] * inv, rgb[2] - before[2] * inv};
    const float trust = levelShare * smaller(kLevelMatchTrust * levelMatch / larger(surface, 1e-30f), 1.f) +
                        (1.f - levelShare) * onSurface;
    const float keep = keptDetailShare(f, x, luminance(detail[0], detail[1], detail[2]), trust);
    // Where few coarse pixels lie on the fine pixel's surface (a thin
    // object), it takes their result only in proportion; where none do,
    // it stays itself.
    const float matched = smaller(surface / kMinMatchingShare, 1.f);
    const float r = rgb[0] + matched * (after[0] * inv + keep * detail[0] - rgb[0]);
    const float g = rgb[1] + matched * (after[1] * inv + keep * detail[1] - rgb[1]);
    const float b = rgb[2] + matched * (after[2] * inv + keep * detail[2] - rgb[2]);
    f.r[x] = r, f.g[x] = g, f.b[x] = b;
    f.luminance[x] = luminance(r, g, b);
    if constexpr (kLevelWeighted) f.unmatched[x] = smaller(kUnmatchedPerOffShare * offGeometry, 1.f);
}

// A fine pixel that the frame's rebuild weighs by level and visibility, left
// with taps on its surface but none of its visibility (a penumbra pixel on a
// shadow's edge, a pixel that half its passes saw lit), kept itself: the
// noise of its few samples. Where the geometric weights of its taps alone
// find its surface and the taps' visibilities lie on both sides of its own,
// its coarse value comes instead from a straight line through the taps'
// colours over their visibility (direct light is proportional to the share
// of it that arrives), read at its own; its detail shrinks against that as
// on a matching surface. Answers false, leaving the pixel to rebuildPixel,
// where that does not hold.
struct InterpolatedPixel {
    float r, g, b;
};
bool interpolateByVisibility(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int x, int i, int side,
                             InterpolatedPixel& result) {
    const float v = f.guides.visibility[x];
    // Fully lit or fully shadowed, no tap lies beyond it.
    if (!(v > 0.f && v < 1.f)) return false;
    const float inverseTolerance = rebuildInverseTolerance(f, x), spread = visibilitySpread(v);
    const std::pair<const CoarseRow*, int> taps[4] = {{&nearRow, i}, {&nearRow, i + side}, {&farRow, i}, {&farRow, i + side}};
    constexpr float kBilinear[4] = {0.5625f, 0.1875f, 0.1875f, 0.0625f};
    float weights[4], surface = 0.f, matching = 0.f, lowest = 1.f, highest = 0.f;
    for (int k = 0; k < 4; ++k) {
        const CoarseRow& c = *taps[k].first;
        const int q = taps[k].second;
        weights[k] = kBilinear[k] * facingWeight(c, q, f, x) * expNegative(std::fabs(c.guides.depth[q] - f.guides.depth[x]) * inverseTolerance);
        surface += weights[k];
        const float vq = c.guides.visibility[q];
        // Against the coarse pixel's noise alone, strictly: with the frame
        // pixel's own noise in it too, fewer penumbra pixels took the line and
        // the skylit room's sun patch lost 0.25 dB after 8 x 8.
        matching += weights[k] * expNegative(visibilityPenalty(v, spread, vq, c.visibilityNoise));
        if (weights[k] >= kOnSurfaceShare * kBilinear[k]) lowest = std::min(lowest, vq), highest = std::max(highest, vq);
    }
    if (matching >= kMinMatchingShare || surface < kMinMatchingShare || !(lowest < v && v < highest)) return false;
    float mean = 0.f;
    for (int k = 0; k < 4; ++k) mean += weights[k] * taps[k].first->guides.visibility[taps[k].second];
    mean /= surface;
    float variance = 0.f, before[3] = {0.f, 0.f, 0.f}, after[3] = {0.f, 0.f, 0.f};
    float beforeSlope[3] = {0.f, 0.f, 0.f}, afterSlope[3] = {0.f, 0.f, 0.f};
    for (int k = 0; k < 4; ++k) {
        const CoarseRow& c = *taps[k].first;
        const int q = taps[k].second;
        const float w = weights[k], dv = c.guides.visibility[q] - mean;
        variance += w * dv * dv;
        const float b[3] = {c.beforeR[q], c.beforeG[q], c.beforeB[q]}, a[3] = {c.r[q], c.g[q], c.b[q]};
        for (int ch = 0; ch < 3; ++ch) {
            before[ch] += w * b[ch], after[ch] += w * a[ch];
            beforeSlope[ch] += w * dv * b[ch], afterSlope[ch] += w * dv * a[ch];
        }
    }
    if (variance < kMinVisibilitySpread * surface) return false;
    // Weighted least squares: the line through the weighted means with slope
    // covariance / variance (the sums of w dv times the mean vanish).
    const float offset = v - mean;
    float detail[3], base[3];
    const float rgb[3] = {f.r[x], f.g[x], f.b[x]};
    for (int ch = 0; ch < 3; ++ch) {
        base[ch] = (after[ch] + afterSlope[ch] * offset * surface / variance) / surface;
        detail[ch] = rgb[ch] - (before[ch] + beforeSlope[ch] * offset * surface / variance) / surface;
    }
    const float keep = keptDetailShare(f, x, luminance(detail[0], detail[1], detail[2]), 1.f);
    result = {base[0] + keep * detail[0], base[1] + keep * detail[1], base[2] + keep * detail[2]};
    return true;
}

// Rebuilds the fine pixels x = 2 i + parity, i in [begin, end); one loop over
// a run, so that it vectorises.
template <bool kLevelWeighted, bool kVisibility>
[[gnu::always_inline]] inline void rebuildEveryOther(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow,
                                                     int parity, int side, int begin, int end) {
    // Each iteration reads and writes its own fine pixel only, and the coarse
    // planes are never written here: no iteration depends on another.
#pragma GCC ivdep
    for (int i = begin; i < end; ++i) rebuildPixel<kLevelWeighted, kVisibility>(f, nearRow, farRow, 2 * i + parity, i, side);
}

// Rebuilds both fine pixels 2 i and 2 i + 1 of each coarse column i in
// [begin, end), which lean on the coarse columns i - 1 and i + 1: one loop
// reads each coarse pixel once for both and the fine planes in whole vectors,
// where a loop per parity read and wrote every second fine pixel.
template <bool kLevelWeighted, bool kVisibility>
[[gnu::always_inline]] inline void rebuildBoth(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int begin,
                                               int end) {
#pragma GCC ivdep
    for (int i = begin; i < end; ++i) {
        rebuildPixel<kLevelWeighted, kVisibility>(f, nearRow, farRow, 2 * i, i, -1);
        rebuildPixel<kLevelWeighted, kVisibility>(f, nearRow, farRow, 2 * i + 1, i, 1);
    }
}

// The two above for the rebuild's options; `visibility` false where the
// caller has found every visibility guide they compare equal.
TRACER_VECTOR_KERNEL
void rebuildRun(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int parity, int side, int begin,
                int end, bool visibility) {
    if (f.options.levelWeighted && visibility)
        rebuildEveryOther<true, true>(f, nearRow, farRow, parity, side, begin, end);
    else if (f.options.levelWeighted)
        rebuildEveryOther<true, false>(f, nearRow, farRow, parity, side, begin, end);
    else
        rebuildEveryOther<false, false>(f, nearRow, farRow, parity, side, begin, end);
}

TRACER_VECTOR_KERNEL
void rebuildPairs(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int begin, int end, bool visibility) {
    if (f.options.levelWeighted && visibility)
        rebuildBoth<true, true>(f, nearRow, farRow, begin, end);
    else if (f.options.levelWeighted)
        rebuildBoth<true, false>(f, nearRow, farRow, begin, end);
    else
        rebuildBoth<false, false>(f, nearRow, farRow, begin, end);
}

// Rebuilds the even fine pixels of the coarse columns [evenBegin, evenEnd)
// and the odd ones of [oddBegin, oddEnd), both of a column at once where the
// two ranges overlap.
void rebuildColumns(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int evenBegin, int evenEnd,
                    int oddBegin, int oddEnd, bool visibility) {
    const int pairBegin = std::max(evenBegin, oddBegin), pairEnd = std::max(pairBegin, std::min(evenEnd, oddEnd));
    rebuildRun(f, nearRow, farRow, 0, -1, evenBegin, std::min(evenEnd, pairBegin), visibility);
    rebuildRun(f, nearRow, farRow, 1, 1, oddBegin, std::min(oddEnd, pairBegin), visibility);
    rebuildPairs(f, nearRow, farRow, pairBegin, pairEnd, visibility);
    rebuildRun(f, nearRow, farRow, 0, -1, std::max(evenBegin, pairEnd), evenEnd, visibility);
    rebuildRun(f, nearRow, farRow, 1, 1, std::max(oddBegin, pairEnd), oddEnd, visibility);
}

// Whether the fine pixels [x0, x0 + count) and the coarse pixels [c0, c1)
// of both coarse rows, the taps of the coarse columns [c0 + 1, c1 - 1), hold
// one visibility guide: a run fully lit or fully shadowed.
TRACER_VECTOR_KERNEL
bool uniformVisibility(const FineRow& f, const CoarseRow& nearRow, const CoarseRow& farRow, int x0, int count, int c0, int c1) {
    const float value = f.guides.visibility[x0];
    int differing = 0;
    for (int x = x0; x < x0 + count; ++x) differing += f.guides.visibility[x] != value;
    if (differing) return false;
    for (int i = c0; i < c1; ++i) differing += (nearRow.guides.visibility[i] != value) + (farRow.guides.visibility[i] != value);
    return differing == 0;
}

}  // namespace

void addCoarseCorrection(const PyramidLevel& coarse, const FilterPlanes& filtered, const PyramidLevel& fine,
                         FilterPlanes& out, RebuildOptions options, Plane* unmatched) {
    forRowRanges(0, fine.height, [&](int first, int end) { addCoarseCorrectionRows(coarse, filtered, fine, out, options, unmatched, first, end); });
}

void addCoarseCorrectionRows(const PyramidLevel& coarse, const FilterPlanes& filtered, const PyramidLevel& fine,
                             FilterPlanes& out, RebuildOptions options, Plane* unmatched, int first, int last) {
    const int cw = coarse.width;
    for (int y = first; y < last; ++y) {
        // Fine pixel centres sit a quarter of a coarse pixel off the coarse
        // centres: weights 3/4 to the nearer coarse row or column, 1/4 to the other.
        const int nearY = y / 2, farY = std::clamp(y % 2 ? nearY + 1 : nearY - 1, 0, coarse.height - 1);
        const FineRow f(fine, out, std::size_t(y) * std::size_t(fine.width), options, unmatched);
        const CoarseRow nearRow(coarse, filtered, std::size_t(nearY) * std::size_t(cw));
        const CoarseRow farRow(coarse, filtered, std::size_t(farY) * std::size_t(cw));
        // Even columns lean on the coarse column to their left, odd ones on
        // the one to their right; only the first column, and the last where
        // the fine width is even, have no such neighbour.
        // Within the row's work region (fine columns 2 i and 2 i + 1 in
        // [begin, end)), outside of which nothing is written.
        const int begin = fine.rowBegin[std::size_t(y)], end = fine.rowEnd[std::size_t(y)];
        const int evenBegin = std::max((begin + 1) / 2, 1), oddBegin = begin / 2;
        const int evenEnd = std::min((fine.width + 1) / 2, (end + 1) / 2), oddEnd = std::min({fine.width / 2, cw - 1, end / 2});
        // Runs of fine pixels whose noise is invisible stay as they are: the
        // coarse levels have nothing to add to a converged pixel.
        for (int i0 = begin / 2; i0 < std::max(evenEnd, oddEnd); i0 += kRebuildChunk) {
            const int i1 = i0 + kRebuildChunk, x0 = 2 * i0, count = std::min(2 * i1, fine.width) - x0;
            if (negligibleNoise(f.noise + x0, f.luminance + x0, count)) {
                if (f.unmatched) std::fill_n(f.unmatched + x0, count, 0.f);
                continue;
            }
            const bool visibility = !uniformVisibility(f, nearRow, farRow, x0, count, std::max(i0 - 1, 0), std::min(i1 + 1, cw));
            // Found before the rebuild overwrites the fine pixels, stored after it.
            InterpolatedPixel interpolated[2 * kRebuildChunk];
            int interpolatedX[2 * kRebuildChunk], found = 0;
            if (visibility && options.levelWeighted) {
                auto interpolate = [&](int x, int i, int side) {
                    if (interpolateByVisibility(f, nearRow, farRow, x, i, side, interpolated[found])) interpolatedX[found++] = x;
                };
                for (int i = std::max(i0, evenBegin); i < std::min(i1, evenEnd); ++i) interpolate(2 * i, i, -1);
                for (int i = std::max(i0, oddBegin); i < std::min(i1, oddEnd); ++i) interpolate(2 * i + 1, i, 1);
            }
            rebuildColumns(f, nearRow, farRow, std::max(i0, evenBegin), std::min(i1, evenEnd), std::max(i0, oddBegin),
                           std::min(i1, oddEnd), visibility);
            for (int k = 0; k < found; ++k) {
                const int x = interpolatedX[k];
                const InterpolatedPixel& p = interpolated[k];
                f.r[x] = p.r, f.g[x] = p.g, f.b[x] = p.b;
                f.luminance[x] = luminance(p.r, p.g, p.b);
                f.unmatched[x] = 0.f;
            }
        }
        if (begin == 0 && end > 0) rebuildRun(f, nearRow, farRow, 0, 0, 0, 1, true);
        if (fine.width == 2 * cw && fine.width > 1 && end == fine.width)
            rebuildRun(f, nearRow, farRow, 1, 0, cw - 1, cw, true);
    }
}

}  // namespace tracer::imageops
