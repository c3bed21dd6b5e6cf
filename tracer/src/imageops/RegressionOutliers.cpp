#include "RegressionOutliers.h"

#include "ParallelRows.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tracer::imageops {
namespace {

// Anything above this many times the other half's guide is excess. Low,
// since the excess is not lost but spread far wider than the fit reaches,
// which is what the rare bright samples of a slowly varying light need.
constexpr float kOutlierFactor = 1.5f;
constexpr int kSpreadRadius = 32;

// One pass of the spread along x (step 1) or y (step = width): each pixel the
// average of the excess along the line, weighted by surface agreement.
using Planes3 = std::array<Plane*, 3>;

void spreadAlong(RegressionScratch& s, bool vertical, const Planes3& from, const Planes3& to) {
    const int w = s.width, h = s.height;
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const int position = vertical ? y : x, extent = vertical ? h : w;
            float sum[3] = {0.f, 0.f, 0.f}, total = 0.f;
            for (int k = std::max(-kSpreadRadius, -position); k <= std::min(kSpreadRadius, extent - 1 - position); ++k) {
                const std::size_t j = std::size_t(std::ptrdiff_t(i) + std::ptrdiff_t(k) * (vertical ? w : 1));
                const float weight = s.surface.weight(i, j, vertical ? 0 : k, vertical ? k : 0);
                total += weight;
                for (std::size_t c = 0; c < 3; ++c) sum[c] += weight * (*from[c])[j];
            }
            for (std::size_t c = 0; c < 3; ++c) (*to[c])[i] = total > 0.f ? sum[c] / total : (*from[c])[i];
        }
    });
}

}  // namespace

void takeOutliers(RegressionScratch& s, float shareA) {
    // Taken out into the fits' planes, which the fit overwrites afterwards.
    const Planes3 taken = {&s.fits[0], &s.fits[1], &s.fits[2]};
    const Planes3 excess = {&s.excess[0], &s.excess[1], &s.excess[2]};
    forEachRow(s.height, [&](int y) {
        for (int x = 0; x < s.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(s.width) + std::size_t(x);
            float excessHere[3] = {0.f, 0.f, 0.f};
            for (std::size_t half = 0; half < 2; ++half) {
                float* rgb[3] = {&s.halves[half * 3][i], &s.halves[half * 3 + 1][i], &s.halves[half * 3 + 2][i]};
                const float level = luminance(*rgb[0], *rgb[1], *rgb[2]);
                const float threshold = kOutlierFactor * std::max(half == 0 ? s.guideB[i] : s.guideA[i], 0.f);
                if (!(level > threshold)) continue;
                const float keep = threshold / level, share = half == 0 ? shareA : 1.f - shareA;
                for (std::size_t c = 0; c < 3; ++c) {
                    excessHere[c] += share * *rgb[c] * (1.f - keep);
                    *rgb[c] *= keep;
                }
            }
            for (std::size_t c = 0; c < 3; ++c) (*taken[c])[i] = excessHere[c];
        }
    });
    spreadAlong(s, false, taken, excess);
    spreadAlong(s, true, excess, taken);
    for (std::size_t c = 0; c < 3; ++c) s.excess[c].swap(s.fits[c]);
}

}  // namespace tracer::imageops
