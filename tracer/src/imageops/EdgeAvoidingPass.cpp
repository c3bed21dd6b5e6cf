#include "EdgeAvoidingPass.h"

#include "ParallelRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tracer::imageops {
namespace {

// Luminance differences are compared with the noise both pixels carry: a
// difference of kLuminanceSigma standard deviations of that noise keeps
// weight exp(-1/2).
constexpr float kLuminanceSigma = 2.5f;
// Depth may differ by this many times the surface's own slope per pixel of
// tap distance (plus a small share of the depth itself) before the tap fades.
constexpr float kDepthSlopeTolerance = 1.5f;
constexpr float kDepthRelativeTolerance = 0.005f;
// Normal weight is (n_p . n_q)^128: creases of a few degrees already stop it.
constexpr int kNormalPowerSquarings = 7;

constexpr float kKernel[3] = {0.25f, 0.5f, 0.25f};

// exp(-x) for x >= 0 to about 1e-3 relative: the weights need no more, and
// std::exp dominated the whole filter.
inline float expNegative(float x) {
    const float t = -std::min(x, 87.f) * 1.44269504f;  // log2(e)
    const float whole = std::floor(t);
    const float f = t - whole;
    const float fraction = 1.f + f * (0.6931472f + f * (0.2402265f + f * (0.0555041f + f * 0.0096181f)));
    const auto exponent = std::uint32_t(int(whole) + 127) << 23;
    return fraction * std::bit_cast<float>(exponent);
}

struct Centre {
    GuidePixel guide;
    float luminance, variance;
    float depthScale;  // 1 / allowed depth difference at this level
};

template <bool kCheckBounds>
inline FilterPixel filterPixel(const DenoiserScratch& scratch, const FilterPixel* in, const Centre& c, int x, int y,
                               int step) {
    const int w = scratch.width, h = scratch.height;
    const GuidePixel* guides = scratch.guides.data();
    const float luminanceScale = 1.f / (2.f * kLuminanceSigma * kLuminanceSigma);
    float sumW = 0.f, r = 0.f, g = 0.f, b = 0.f, variance = 0.f;
    for (int ky = 0; ky < 3; ++ky) {
        const int qy = y + (ky - 1) * step;
        if (kCheckBounds && (qy < 0 || qy >= h)) continue;
        for (int kx = 0; kx < 3; ++kx) {
            const int qx = x + (kx - 1) * step;
            if (kCheckBounds && (qx < 0 || qx >= w)) continue;
            const std::size_t q = std::size_t(qy) * std::size_t(w) + std::size_t(qx);
            const GuidePixel& gq = guides[q];
            float normal = std::max(0.f, c.guide.nx * gq.nx + c.guide.ny * gq.ny + c.guide.nz * gq.nz +
                                             c.guide.noSurface * gq.noSurface);
            for (int i = 0; i < kNormalPowerSquarings; ++i) normal *= normal;
            const FilterPixel& cq = in[q];
            const float dl = luminance(cq) - c.luminance;
            // Both pixels are noisy estimates, so their difference carries
            // both variances; a pixel estimated as noise-free still accepts a
            // noisy neighbour's share.
            const float noise = c.variance + cq.variance + 1e-12f;
            const float penalty =
                dl * dl * luminanceScale / noise + std::fabs(gq.depth - c.guide.depth) * c.depthScale;
            const float weight = kKernel[kx] * kKernel[ky] * normal * expNegative(penalty);
            sumW += weight;
            r += weight * cq.r;
            g += weight * cq.g;
            b += weight * cq.b;
            variance += weight * weight * cq.variance;
        }
    }
    // The centre tap matches itself in every guide, so sumW > 0.
    const float inv = 1.f / sumW;
    return FilterPixel{r * inv, g * inv, b * inv, variance * inv * inv};
}

}  // namespace

void edgeAvoidingPass(const DenoiserScratch& scratch, const FilterPixel* in, FilterPixel* out, int step) {
    const int w = scratch.width, h = scratch.height;
    const GuidePixel* guides = scratch.guides.data();
    forEachRow(h, [&](int y) {
        const bool rowInside = y >= step && y < h - step;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            Centre c{guides[i], luminance(in[i]), in[i].variance, 0.f};
            const float tolerance = kDepthSlopeTolerance * c.guide.depthSlope * float(step) +
                                    kDepthRelativeTolerance * std::fabs(c.guide.depth) + 1e-6f;
            c.depthScale = 1.f / tolerance;
            const bool inside = rowInside && x >= step && x < w - step;
            out[i] = inside ? filterPixel<false>(scratch, in, c, x, y, step) : filterPixel<true>(scratch, in, c, x, y, step);
        }
    });
}

}  // namespace tracer::imageops
