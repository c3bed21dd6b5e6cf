#include "Pyramid.h"

#include "FeatureGuides.h"
#include "GuideWeights.h"
#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>

namespace tracer::imageops {
namespace {

// A fine pixel whose coarse neighbours match it less than this in total
// takes their result only in proportion.
constexpr float kMinMatchingShare = 0.25f;

// The share of a fine level's input noise variance that its detail (what a
// 2 x 2 block average cannot hold) carries after the level's own passes.
constexpr float kDetailNoiseShare = 0.25f;

// Calls fn(index) for the pixels of the 2 x 2 block under coarse pixel
// (cx, cy) that lie inside the fine level, and answers how many there were.
template <class Fn>
int forBlock(const PyramidLevel& fine, int cx, int cy, const Fn& fn) {
    int count = 0;
    for (int y = 2 * cy; y < std::min(2 * cy + 2, fine.height); ++y)
        for (int x = 2 * cx; x < std::min(2 * cx + 2, fine.width); ++x, ++count)
            fn(std::size_t(y) * std::size_t(fine.width) + std::size_t(x));
    return count;
}

}  // namespace

void downsampleGuides(const PyramidLevel& fine, PyramidLevel& coarse) {
    const GuidePlanes& f = fine.guides;
    GuidePlanes& c = coarse.guides;
    forEachRow(coarse.height, [&](int cy) {
        for (int cx = 0; cx < coarse.width; ++cx) {
            float n[4] = {0.f, 0.f, 0.f, 0.f}, depth = 0.f;
            int surfaces = 0;
            const int count = forBlock(fine, cx, cy, [&](std::size_t i) {
                n[0] += f.nx[i], n[1] += f.ny[i], n[2] += f.nz[i], n[3] += f.noSurface[i];
                if (f.depth[i] >= 0.f) depth += f.depth[i], ++surfaces;
            });
            const std::size_t i = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
            for (float& v : n) v /= float(count);
            c.nx[i] = n[0], c.ny[i] = n[1], c.nz[i] = n[2], c.noSurface[i] = n[3];
            c.inverseNormalLength2[i] = 1.f / std::max(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3], 1e-6f);
            c.depth[i] = surfaces ? depth / float(surfaces) : kNoSurfaceDepth;
        }
    });
    computeDepthSlopes(coarse);
}

void downsampleColour(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse) {
    FilterPlanes& out = coarse.ping;
    forEachRow(coarse.height, [&](int cy) {
        for (int cx = 0; cx < coarse.width; ++cx) {
            float r = 0.f, g = 0.f, b = 0.f, variance = 0.f;
            const int count = forBlock(fine, cx, cy, [&](std::size_t i) {
                r += in.r[i], g += in.g[i], b += in.b[i], variance += fine.inputVariance[i];
            });
            const std::size_t i = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
            const float share = 1.f / float(count);
            out.r[i] = coarse.coarseInput.r[i] = r * share;
            out.g[i] = coarse.coarseInput.g[i] = g * share;
            out.b[i] = coarse.coarseInput.b[i] = b * share;
            out.luminance[i] = luminance(out.r[i], out.g[i], out.b[i]);
            // The mean of `count` pixels of independent noise.
            out.variance[i] = coarse.inputVariance[i] = variance * share * share;
        }
    });
}

void addCoarseCorrection(const PyramidLevel& coarse, const FilterPlanes& filtered, const PyramidLevel& fine,
                         FilterPlanes& out) {
    const RgbPlanes& before = coarse.coarseInput;
    forEachRow(fine.height, [&](int y) {
        // Fine pixel centres sit a quarter of a coarse pixel off the coarse
        // centres: weights 3/4 to the nearer coarse row or column, 1/4 to the other.
        const int nearY = y / 2, farY = std::clamp(y % 2 ? nearY + 1 : nearY - 1, 0, coarse.height - 1);
        for (int x = 0; x < fine.width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(fine.width) + std::size_t(x);
            const int nearX = x / 2, farX = std::clamp(x % 2 ? nearX + 1 : nearX - 1, 0, coarse.width - 1);
            const float inverseTolerance = inverseDepthTolerance(fine.guides, p, 2.f);
            float weightSum = 0.f, before3[3] = {0.f, 0.f, 0.f}, after3[3] = {0.f, 0.f, 0.f};
            for (const auto& [cx, cy, bilinear] : {std::tuple{nearX, nearY, 0.5625f}, std::tuple{farX, nearY, 0.1875f},
                                                   std::tuple{nearX, farY, 0.1875f}, std::tuple{farX, farY, 0.0625f}}) {
                const std::size_t q = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
                const float depthPenalty = std::fabs(coarse.guides.depth[q] - fine.guides.depth[p]) * inverseTolerance;
                const float w = bilinear * normalWeight(fine.guides, p, coarse.guides, q) * expNegative(depthPenalty);
                weightSum += w;
                before3[0] += w * before.r[q], before3[1] += w * before.g[q], before3[2] += w * before.b[q];
                after3[0] += w * filtered.r[q], after3[1] += w * filtered.g[q], after3[2] += w * filtered.b[q];
            }
            if (!(weightSum > 1e-6f)) continue;
            // The fine pixel = the coarse result + its own detail (what the
            // coarse level could not represent). Detail small against the
            // fine level's noise is mostly noise and shrinks (as in wavelet
            // shrinkage); a shadow's edge stands far above it and stays.
            const float inv = 1.f / weightSum;
            const float rgb[3] = {out.r[p], out.g[p], out.b[p]};
            float detail[3];
            for (int c = 0; c < 3; ++c) detail[c] = rgb[c] - before3[c] * inv;
            const float detailLuminance = luminance(detail[0], detail[1], detail[2]);
            const float d2 = detailLuminance * detailLuminance;
            const float keep = d2 / (d2 + kDetailNoiseShare * fine.inputVariance[p] + 1e-30f);
            // Where the coarse pixels do not match, the fine pixel stays itself.
            const float matched = std::min(weightSum / kMinMatchingShare, 1.f);
            float* channels[3] = {&out.r[p], &out.g[p], &out.b[p]};
            for (int c = 0; c < 3; ++c) {
                const float rebuilt = after3[c] * inv + keep * detail[c];
                *channels[c] = rgb[c] + matched * (rebuilt - rgb[c]);
            }
            out.luminance[p] = luminance(out.r[p], out.g[p], out.b[p]);
        }
    });
}

}  // namespace tracer::imageops
