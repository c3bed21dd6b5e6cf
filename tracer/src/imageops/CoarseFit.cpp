#include "CoarseFit.h"

#include "FlushDenormals.h"
#include "GuideWeights.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

struct FitParameters {
    int radius;  // in the level's pixels
    // 1 / (2 sigma^2) of a tap's luminance residual against both pixels'
    // input noise: wide, since the residual is taken from the passes' result,
    // whose noise is a fraction of the input's.
    float rangeScale;
    // Added to the slopes' diagonal, in squared pixels times the weight sum:
    // a window whose taps lie on a line (a face one pixel wide) has no slope
    // across it.
    float ridge;
    // How far the fit's weighted residual variance, over the taps' mean noise
    // variance, costs it its say (exp(-trustScale residual / noise)); 0 keeps
    // the fit whatever the residual.
    float trustScale;
};

// The first fit: the passes' luminance and its slopes over 3 x 3, taps judged
// against the centre's level. The second: the input colour over 7 x 7, taps
// judged against the first fit's plane. Wider (9 x 9) or narrower (5 x 5)
// windows gained less on the rooms after 8 x 8 and lost more on the exterior;
// a trust scale of 1 gained 0.1 dB more on the rooms and lost 0.3 on the
// exterior after 8 x 8, one of 4 gained 0.1 less on the rooms (PSNR, 16
// samples, cached frames).
constexpr FitParameters kNarrow{1, 0.08f, 0.1f, 0.f};
constexpr FitParameters kWide{3, 0.08f, 0.25f, 2.5f};

constexpr int kChunk = 64;
constexpr int kMaxChannels = 3;

// The weighted sums of the centres of a run, over their taps.
struct Sums {
    float w[kChunk], wx[kChunk], wy[kChunk], wxx[kChunk], wxy[kChunk], wyy[kChunk];
    float c[kMaxChannels][kChunk], cx[kMaxChannels][kChunk], cy[kMaxChannels][kChunk];
    float l2[kChunk], noise[kChunk];  // of the data's squared luminance and of the taps' noise (colour fits only)
    float visibilitySpread[kChunk], prediction[kChunk], slopeX[kChunk], slopeY[kChunk];
    float depthStepX[kChunk], depthStepY[kChunk];  // each centre's surface's depth change per pixel along x and y
};

// The depth change per pixel of the surface at p along one axis, from its
// neighbours `before` and `after` on that axis: the smaller one-sided
// difference (a depth edge beside the pixel leaves the other), signed, no
// larger than the pixel's slope (none in the sky, nor toward a neighbour
// without a surface, as the slopes are measured).
inline float depthStep(float before, float centre, float after, float slope) {
    const float down = before >= 0.f ? centre - before : INFINITY, up = after >= 0.f ? after - centre : INFINITY;
    const float step = std::fabs(down) <= std::fabs(up) ? down : up;
    return std::fabs(step) <= slope ? step : 0.f;
}

// The spatial kernel at offset d of a window of the radius: 1 - (d / (radius + 1))^2.
inline float spatialWeight(int d, int radius) {
    const float t = float(d) / float(radius + 1);
    return 1.f - t * t;
}

struct FitInput {
    const float* data[kMaxChannels];  // what is fitted
    const float* guide;               // the luminance the taps are judged on
    // Where given, what they are judged against: a plane's level at each
    // centre and its slopes; otherwise the centre's own guide, flat.
    const float *prediction, *slopeX, *slopeY;
    const float* fallback[kMaxChannels];  // what a centre keeps where the fit does not hold
};

struct FitOutput {
    float* value[kMaxChannels];
    float *slopeX, *slopeY;  // of the first channel, where given
};

// The weighted sums of the centres [x0, x0 + count) of row y over the
// window's taps, tap by tap over the run, so that the loops vectorise.
template <int kChannels>
[[gnu::always_inline]] inline void sumTaps(const PyramidLevel& level, const FitInput& in, const FitParameters& fit, int y,
                                           int x0, int count, Sums& s) {
    const int w = level.width, h = level.height;
    const GuidePlanes& g = level.guides;
    const float *__restrict nx = g.nx.data(), *__restrict ny = g.ny.data(), *__restrict nz = g.nz.data(),
                *__restrict none = g.noSurface.data(), *__restrict inverseLength2 = g.inverseNormalLength2.data(),
                *__restrict depth = g.depth.data(), *__restrict depthSlope = g.depthSlope.data(),
                *__restrict visibility = g.visibility.data(), *__restrict var = level.inputVariance.data(),
                *__restrict guide = in.guide;
    const float visibilityNoise = level.visibilityNoise;
    const std::size_t row = std::size_t(y) * std::size_t(w);
    const int r = fit.radius;
    for (int dy = -r; dy <= r; ++dy) {
        const int qy = y + dy;
        if (qy < 0 || qy >= h) continue;
        const std::size_t q0 = std::size_t(qy) * std::size_t(w);
        for (int dx = -r; dx <= r; ++dx) {
            const float spatial = spatialWeight(dx, r) * spatialWeight(dy, r);
            const float distance = std::sqrt(float(dx * dx + dy * dy));
            const float fx = float(dx), fy = float(dy);
            const int begin = std::max(x0, -dx), end = std::min(x0 + count, w - dx);
            for (int x = begin; x < end; ++x) {
                const std::size_t p = row + std::size_t(x), q = q0 + std::size_t(x + dx);
                const int k = x - x0;
                const float normal = normalWeight(nx[p] * nx[q] + ny[p] * ny[q] + nz[p] * nz[q] + none[p] * none[q],
                                                  inverseLength2[p], inverseLength2[q]);
                // As inverseDepthTolerance, for a tap `distance` pixels away.
                const float depthTolerance =
                    kDepthSlopeTolerance * depthSlope[p] * distance + kDepthRelativeTolerance * std::fabs(depth[p]) + 1e-6f;
                const float residual = guide[q] - (s.prediction[k] + s.slopeX[k] * fx + s.slopeY[k] * fy);
                // Against the depth the centre's surface has at the tap: on a
                // surface seen at an angle, the depth difference itself grows
                // along the slope only, and the taps across it lost weight
                // against those along it, a window narrowed into streaks.
                const float offSurface = depth[q] - depth[p] - s.depthStepX[k] * fx - s.depthStepY[k] * fy;
                const float penalty = residual * residual / (var[p] + var[q] + 1e-12f) * fit.rangeScale +
                                      std::fabs(offSurface) / depthTolerance +
                                      visibilityPenalty(visibility[p], s.visibilitySpread[k], visibility[q], visibilityNoise);
                const float weight = spatial * normal * expNegative(penalty);
                s.w[k] += weight;
                s.wx[k] += weight * fx;
                s.wy[k] += weight * fy;
                s.wxx[k] += weight * fx * fx;
                s.wxy[k] += weight * fx * fy;
                s.wyy[k] += weight * fy * fy;
                for (int c = 0; c < kChannels; ++c) {
                    const float v = in.data[c][q];
                    s.c[c][k] += weight * v;
                    s.cx[c][k] += weight * v * fx;
                    s.cy[c][k] += weight * v * fy;
                }
                if constexpr (kChannels == 3) {
                    const float l = luminance(in.data[0][q], in.data[1][q], in.data[2][q]);
                    s.l2[k] += weight * l * l;
                    s.noise[k] += weight * var[q];
                }
            }
        }
    }
}

// Fits the centres [x0, x0 + count) of row y (count at most kChunk).
template <int kChannels>
TRACER_VECTOR_KERNEL void fitRun(const PyramidLevel& level, const FitInput& in, const FitOutput& out, const FitParameters& fit,
                                 int y, int x0, int count) {
    const std::size_t row = std::size_t(y) * std::size_t(level.width) + std::size_t(x0);
    Sums s{};
    for (int k = 0; k < count; ++k) {
        const std::size_t p = row + std::size_t(k);
        s.visibilitySpread[k] = visibilitySpread(level.guides.visibility[p]);
        s.prediction[k] = in.prediction ? in.prediction[p] : in.guide[p];
        s.slopeX[k] = in.slopeX ? in.slopeX[p] : 0.f;
        s.slopeY[k] = in.slopeY ? in.slopeY[p] : 0.f;
        const int x = x0 + k, w = level.width;
        const float* depth = level.guides.depth.data();
        const float centre = depth[p], slope = level.guides.depthSlope[p];
        s.depthStepX[k] = depthStep(x > 0 ? depth[p - 1] : -1.f, centre, x + 1 < w ? depth[p + 1] : -1.f, slope);
        s.depthStepY[k] = depthStep(y > 0 ? depth[p - std::size_t(w)] : -1.f, centre,
                                    y + 1 < level.height ? depth[p + std::size_t(w)] : -1.f, slope);
    }
    sumTaps<kChannels>(level, in, fit, y, x0, count, s);
    for (int k = 0; k < count; ++k) {
        const std::size_t p = row + std::size_t(k);
        // The normal equations' matrix [[a b c] [b d e] [c e f]] (offsets 1,
        // x, y), ridge added, inverted by its cofactors. The centre tap
        // always weighs, so a is never zero.
        const float a = s.w[k], b = s.wx[k], c = s.wy[k];
        const float d = s.wxx[k] + fit.ridge * a, e = s.wxy[k], f = s.wyy[k] + fit.ridge * a;
        const float c00 = d * f - e * e, c01 = c * e - b * f, c02 = b * e - c * d;
        const float c11 = a * f - c * c, c12 = b * c - a * e, c22 = a * d - b * b;
        const float inverseDet = 1.f / (a * c00 + b * c01 + c * c02);
        float trust = 1.f, keepX = 1.f, keepY = 1.f;
        if constexpr (kChannels == 3) {
            // The weighted residual of the luminance's fit: its squares' sum
            // less what the fitted plane explains.
            const float l = luminance(s.c[0][k], s.c[1][k], s.c[2][k]), lx = luminance(s.cx[0][k], s.cx[1][k], s.cx[2][k]),
                        ly = luminance(s.cy[0][k], s.cy[1][k], s.cy[2][k]);
            const float level0 = (c00 * l + c01 * lx + c02 * ly) * inverseDet,
                        levelX = (c01 * l + c11 * lx + c12 * ly) * inverseDet,
                        levelY = (c02 * l + c12 * lx + c22 * ly) * inverseDet;
            const float residual = larger(s.l2[k] - (level0 * l + levelX * lx + levelY * ly), 0.f);
            trust = expNegative(fit.trustScale * residual / (s.noise[k] + 1e-30f));
            // A slope no larger than its own uncertainty (the residual's
            // variance per unit weight times the inverse's diagonal) is
            // mostly noise, and shrinks toward none: where the window is
            // one-sided (the level's border, a face's edge), extrapolating a
            // noisy slope to the centre doubled its noise, and a flat wall
            // kept more of its noise after 8 x 8 than the passes left.
            const float residualVariance = residual / a;
            const float varianceX = residualVariance * c11 * inverseDet, varianceY = residualVariance * c22 * inverseDet;
            keepX = levelX * levelX / (levelX * levelX + varianceX + 1e-30f);
            keepY = levelY * levelY / (levelY * levelY + varianceY + 1e-30f);
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            const float slopeX = (c01 * s.c[ch][k] + c11 * s.cx[ch][k] + c12 * s.cy[ch][k]) * inverseDet;
            const float slopeY = (c02 * s.c[ch][k] + c12 * s.cx[ch][k] + c22 * s.cy[ch][k]) * inverseDet;
            // The weighted mean less the slopes' share at the taps' centroid:
            // with the slopes kept whole, the plane's value at the centre.
            const float fitted = (s.c[ch][k] - keepX * slopeX * b - keepY * slopeY * c) / a;
            const float kept = in.fallback[ch][p];
            out.value[ch][p] = kept + trust * (fitted - kept);
            if (ch == 0 && out.slopeX) out.slopeX[p] = slopeX, out.slopeY[p] = slopeY;
        }
    }
}

template <int kChannels>
void fitLevel(const PyramidLevel& level, const FitInput& in, const FitOutput& out, const FitParameters& fit) {
    forEachRow(level.height, [&](int y) {
        const FlushDenormalsToZero flush;
        for (int x0 = 0; x0 < level.width; x0 += kChunk)
            fitRun<kChannels>(level, in, out, fit, y, x0, std::min(kChunk, level.width - x0));
    });
}

}  // namespace

FilterPlanes& fitCoarseLevel(const PyramidLevel& level, const FilterPlanes& filtered, FilterPlanes& out,
                             CoarseFitScratch& scratch) {
    const float* luminancePlane = filtered.luminance.data();
    fitLevel<1>(level, FitInput{{luminancePlane}, luminancePlane, nullptr, nullptr, nullptr, {luminancePlane}},
                FitOutput{{scratch.level.data()}, scratch.slopeX.data(), scratch.slopeY.data()}, kNarrow);
    const RgbPlanes& input = level.coarseInput;
    fitLevel<3>(level,
                FitInput{{input.r.data(), input.g.data(), input.b.data()}, luminancePlane, scratch.level.data(),
                         scratch.slopeX.data(), scratch.slopeY.data(), {filtered.r.data(), filtered.g.data(), filtered.b.data()}},
                FitOutput{{out.r.data(), out.g.data(), out.b.data()}, nullptr, nullptr}, kWide);
    forEachRow(level.height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(level.width);
        for (std::size_t p = row; p < row + std::size_t(level.width); ++p) {
            out.luminance[p] = luminance(out.r[p], out.g[p], out.b[p]);
            out.variance[p] = filtered.variance[p];
        }
    });
    return out;
}

}  // namespace tracer::imageops
