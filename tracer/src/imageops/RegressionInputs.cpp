#include "RegressionInputs.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

// Accumulated normals are averages: shorter than one on a crease, zero where
// no surface was hit. Anything this short counts as no surface.
constexpr float kMinNormalLength = 1e-3f;
// The variance of the guides' fits is averaged over this radius.
constexpr int kGuideVarianceRadius = 3;

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.f; }

void storeSurface(const FrameView& frame, std::size_t i, SurfaceGuides& g) {
    float n[3] = {0.f, 0.f, 1.f};  // no normal channel: one shared normal never stops the fit
    float length = 1.f, none = 0.f;
    if (frame.normal) {
        for (std::size_t c = 0; c < 3; ++c) n[c] = finiteOrZero(frame.normal[i * 3 + c]);
        length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length >= kMinNormalLength) || !std::isfinite(length)) {
            n[0] = n[1] = n[2] = 0.f, none = 1.f, length = 1.f;
        } else if (length > 1.f) {  // an average is never longer than one
            for (float& v : n) v /= length;
            length = 1.f;
        }
    }
    g.nx[i] = n[0], g.ny[i] = n[1], g.nz[i] = n[2], g.noSurface[i] = none;
    g.inverseNormalLength2[i] = 1.f / (length * length);
    float q = 1.f;  // no depth channel: one shared depth
    if (frame.depth) {
        const float d = frame.depth[i];
        q = std::isfinite(d) && d > 0.f && none == 0.f ? 1.f / d : 0.f;
    }
    g.inverseDepth[i] = std::isfinite(q) ? q : 0.f;
}

// The one-sided difference of smaller size: a plane keeps its slope while an
// edge beside the pixel does not count; none next to the sky.
float signedSlope(float before, float centre, float after) {
    const float a = centre > 0.f && before > 0.f ? centre - before : INFINITY;
    const float b = centre > 0.f && after > 0.f ? after - centre : INFINITY;
    const float slope = std::fabs(a) < std::fabs(b) ? a : b;
    return std::isfinite(slope) ? slope : 0.f;
}

void computeInverseDepthSlopes(SurfaceGuides& g, int w, int h) {
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        const float* q = g.inverseDepth.data() + row;
        for (int x = 0; x < w; ++x) {
            g.inverseDepthDx[row + std::size_t(x)] = signedSlope(x > 0 ? q[x - 1] : 0.f, q[x], x + 1 < w ? q[x + 1] : 0.f);
            const float below = y > 0 ? q[x - w] : 0.f, above = y + 1 < h ? q[x + w] : 0.f;
            g.inverseDepthDy[row + std::size_t(x)] = signedSlope(below, q[x], above);
        }
    });
}

// Box average of radius r of `plane` in place, rows then columns.
void boxSmooth(RegressionScratch& s, Plane& plane, int r) {
    const int w = s.width, h = s.height;
    forEachRow(h, [&](int y) {
        const float* in = plane.data() + std::size_t(y) * std::size_t(w);
        float* out = s.smoothing.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const int a = std::max(0, x - r), b = std::min(w - 1, x + r);
            float sum = 0.f;
            for (int k = a; k <= b; ++k) sum += in[k];
            out[x] = sum / float(b - a + 1);
        }
    });
    forEachRow(h, [&](int y) {
        const int a = std::max(0, y - r), b = std::min(h - 1, y + r);
        float* out = plane.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            float sum = 0.f;
            for (int k = a; k <= b; ++k) sum += s.smoothing[std::size_t(k) * std::size_t(w) + std::size_t(x)];
            out[x] = sum / float(b - a + 1);
        }
    });
}

}  // namespace

void fillRegressionInputs(const FrameView& frame, RegressionScratch& s) {
    const int n = frame.sampleCount, nA = frame.subsetSampleCount;
    s.hasHalves = frame.linearColor && frame.subsetColor && nA > 0 && n > nA;
    // Half B's mean from the whole mean and half A's: (n all - nA a) / (n - nA).
    const float scaleAll = s.hasHalves ? float(n) / float(n - nA) : 0.f;
    const float scaleA = s.hasHalves ? float(nA) / float(n - nA) : 0.f;
    const std::size_t w = std::size_t(frame.width);
    forEachRow(frame.height, [&](int y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            storeSurface(frame, i, s.surface);
            for (std::size_t c = 0; c < 3; ++c) {
                const float all = frame.linearColor ? sanitizedRadiance(frame.linearColor[i * 4 + c])
                                                    : s.domain.toLinear(sanitizedRadiance(frame.color[i * 4 + c]));
                float a = all, b = all;
                if (s.hasHalves) {
                    a = sanitizedRadiance(frame.subsetColor[i * 4 + c]);
                    b = scaleAll * all - scaleA * a;
                }
                const float factor = demodulationFactor(frame.albedo, i, int(c));
                s.halves[c][i] = a / factor;
                s.halves[c + 3][i] = b / factor;
            }
        }
    });
    computeInverseDepthSlopes(s.surface, frame.width, frame.height);
}

void buildColourGuides(RegressionScratch& s) {
    const auto& f = s.fits;
    forEachRow(s.height, [&](int y) {
        for (int x = 0; x < s.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(s.width) + std::size_t(x);
            s.guideA[i] = luminance(f[0][i], f[1][i], f[2][i]);
            s.guideB[i] = luminance(f[3][i], f[4][i], f[5][i]);
            // The halves' fits differ by twice the variance of one.
            const float d = s.guideA[i] - s.guideB[i];
            s.guideVariance[i] = 0.5f * d * d;
        }
    });
    boxSmooth(s, s.guideVariance, kGuideVarianceRadius);
}

}  // namespace tracer::imageops
