#include "LocalRegression.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

constexpr int kParameters = kRegressionParameters;

// A normal difference of this much counts as one unit in the fit, as a
// window radius of screen offset does.
constexpr float kNormalScale = 10.f;
// Ridge on the non-intercept terms, as a share of the weight sum: flat walls
// leave the normal columns empty.
constexpr float kRidge = 1e-3f;
// Taps weighing less than this are left out of the sums.
constexpr float kMinTapWeight = 1e-4f;
// A tap fades by exp(-1) where the other half's guides differ by their
// noise beyond the noise itself, or by this share of the guide.
constexpr float kGuideRelativeTolerance = 0.005f;

constexpr int termIndex(int a, int b) { return a * kParameters - a * (a - 1) / 2 + (b - a); }

// Each half's tap weights for the colour guides: half A's fit goes by B's
// guide and the other way round, so a noise spike in a guide does not pull
// its own half's fit along.
void colourWeights(const RegressionScratch& s, std::size_t i, std::size_t j, float weights[2]) {
    const float noise = s.guideVariance[i] + s.guideVariance[j];
    const float level2 = s.guideA[i] * s.guideA[i] + s.guideB[i] * s.guideB[i];
    const float scale = 1.f / (noise + kGuideRelativeTolerance * kGuideRelativeTolerance * level2 + 1e-20f);
    const float dA = s.guideA[i] - s.guideA[j], dB = s.guideB[i] - s.guideB[j];
    weights[0] *= expNegative(std::max(dB * dB - noise, 0.f) * scale);
    weights[1] *= expNegative(std::max(dA * dA - noise, 0.f) * scale);
}

// Adds every tap at one window offset to the sums of the pixels [x0, x1) of
// row y.
void accumulateOffset(const RegressionScratch& s, int y, int ox, int oy, float inverseRadius, bool colourGuided,
                      int x0, int x1, HalfEquations* sums) {
    const std::size_t row = std::size_t(y) * std::size_t(s.width);
    const std::ptrdiff_t offset = std::ptrdiff_t(oy) * s.width + ox;
    const float u = float(ox) * inverseRadius, v = float(oy) * inverseRadius;
    const SurfaceGuides& g = s.surface;
    for (int x = x0; x < x1; ++x) {
        const std::size_t i = row + std::size_t(x);
        const std::size_t j = std::size_t(std::ptrdiff_t(i) + offset);
        const float surfaceWeight = g.weight(i, j, ox, oy);
        if (surfaceWeight < kMinTapWeight) continue;
        float weights[2] = {surfaceWeight, surfaceWeight};
        if (colourGuided) colourWeights(s, i, j, weights);
        const float z[kParameters] = {1.f, u, v, (g.nx[j] - g.nx[i]) * kNormalScale, (g.ny[j] - g.ny[i]) * kNormalScale,
                                      (g.nz[j] - g.nz[i]) * kNormalScale};
        for (std::size_t h = 0; h < 2; ++h) {
            NormalEquations& e = sums[x].half[h];
            int t = 0;
            for (int a = 0; a < kParameters; ++a) {
                const float wa = weights[h] * z[a];
                for (int b = a; b < kParameters; ++b) e.matrix[std::size_t(t++)] += wa * z[b];
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const float wc = weights[h] * s.halves[h * 3 + c][j];
                for (int a = 0; a < kParameters; ++a) e.rhs[c * kParameters + std::size_t(a)] += wc * z[a];
            }
        }
    }
}

// The intercepts of the fit of RGB, by Cholesky with a ridge on the slopes;
// false if the window held (next to) no weight.
bool solveIntercepts(const NormalEquations& e, float intercepts[3]) {
    const float total = e.matrix[0];
    if (!(total > 1e-6f)) return false;
    float m[kParameters][kParameters];
    for (int a = 0; a < kParameters; ++a)
        for (int b = a; b < kParameters; ++b) m[a][b] = m[b][a] = e.matrix[std::size_t(termIndex(a, b))];
    for (int a = 1; a < kParameters; ++a) m[a][a] += kRidge * total;
    // In place: the lower triangle becomes L with L L^T = m.
    for (int j = 0; j < kParameters; ++j) {
        float d = m[j][j];
        for (int k = 0; k < j; ++k) d -= m[j][k] * m[j][k];
        if (!(d > 1e-12f * total)) return false;
        m[j][j] = std::sqrt(d);
        for (int i = j + 1; i < kParameters; ++i) {
            float v = m[i][j];
            for (int k = 0; k < j; ++k) v -= m[i][k] * m[j][k];
            m[i][j] = v / m[j][j];
        }
    }
    for (int c = 0; c < 3; ++c) {
        float y[kParameters];
        for (int i = 0; i < kParameters; ++i) {
            float v = e.rhs[std::size_t(c * kParameters + i)];
            for (int k = 0; k < i; ++k) v -= m[i][k] * y[k];
            y[i] = v / m[i][i];
        }
        for (int i = kParameters - 1; i >= 0; --i) {
            float v = y[i];
            for (int k = i + 1; k < kParameters; ++k) v -= m[k][i] * y[k];
            y[i] = v / m[i][i];
        }
        intercepts[c] = y[0];
    }
    return std::isfinite(intercepts[0]) && std::isfinite(intercepts[1]) && std::isfinite(intercepts[2]);
}

}  // namespace

void fitLocalRegression(RegressionScratch& s, RegressionWindow window) {
    const int w = s.width, h = s.height;
    const float inverseRadius = 1.f / float(std::max(window.radius, 1));
    auto fitRow = [&](int y, HalfEquations* sums) {
        std::fill(sums, sums + w, HalfEquations{});
        for (int oy = -window.radius; oy <= window.radius; oy += window.stride) {
            if (y + oy < 0 || y + oy >= h) continue;
            for (int ox = -window.radius; ox <= window.radius; ox += window.stride)
                accumulateOffset(s, y, ox, oy, inverseRadius, window.colourGuided, std::max(0, -ox), std::min(w, w - ox),
                                 sums);
        }
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            for (std::size_t half = 0; half < 2; ++half) {
                float intercepts[3];
                if (!solveIntercepts(sums[x].half[half], intercepts))
                    for (std::size_t c = 0; c < 3; ++c) intercepts[c] = s.halves[half * 3 + c][i];
                for (std::size_t c = 0; c < 3; ++c) s.fits[half * 3 + c][i] = intercepts[c];
            }
        }
    };
    // Bands of rows, each with its own row buffer sized with the frame.
    constexpr int bands = RegressionScratch::kRowBands;
    tbb::parallel_for(0, bands, [&](int band) {
        for (int y = band * h / bands; y < (band + 1) * h / bands; ++y) fitRow(y, s.rowSums[std::size_t(band)].data());
    });
}

}  // namespace tracer::imageops
