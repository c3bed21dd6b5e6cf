#include "EdgeAvoidingPass.h"

#include "ParallelRows.h"

#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

// Luminance differences are compared with the noise both pixels carry: a
// difference of kLuminanceSigma standard deviations of that noise keeps
// weight exp(-1/2).
constexpr float kLuminanceSigma = 2.5f;
// Depth may differ by this many times the surface's own slope per pixel of
// distance (plus a small share of the depth itself) before the tap fades.
constexpr float kDepthSlopeTolerance = 1.5f;
constexpr float kDepthRelativeTolerance = 0.005f;
// Normal weight is (n_p . n_q)^128: creases of a few degrees already stop it.
constexpr int kNormalPowerSquarings = 7;

constexpr float kKernel[3] = {0.25f, 0.5f, 0.25f};

float normalWeight(const GuidePixel& p, const GuidePixel& q) {
    const bool pNone = p.nx == 0.f && p.ny == 0.f && p.nz == 0.f;
    const bool qNone = q.nx == 0.f && q.ny == 0.f && q.nz == 0.f;
    if (pNone || qNone) return pNone == qNone ? 1.f : 0.f;
    float w = std::fmax(0.f, p.nx * q.nx + p.ny * q.ny + p.nz * q.nz);
    for (int i = 0; i < kNormalPowerSquarings; ++i) w *= w;
    return w;
}

// Exponent contribution of the depth difference, or a negative value when one
// pixel shows a surface and the other the background.
float depthPenalty(const GuidePixel& p, const GuidePixel& q, float distance) {
    if ((p.depth < 0.f) != (q.depth < 0.f)) return -1.f;
    if (p.depth < 0.f) return 0.f;
    const float tolerance =
        kDepthSlopeTolerance * p.depthSlope * distance + kDepthRelativeTolerance * p.depth + 1e-6f;
    return std::fabs(p.depth - q.depth) / tolerance;
}

}  // namespace

void edgeAvoidingPass(const DenoiserScratch& scratch, const FilterPixel* in, FilterPixel* out, int step) {
    const int w = scratch.width, h = scratch.height;
    const GuidePixel* guides = scratch.guides.data();
    const float luminanceScale = 1.f / (2.f * kLuminanceSigma * kLuminanceSigma);
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t centre = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const GuidePixel& gp = guides[centre];
            const FilterPixel& cp = in[centre];
            const float lp = luminance(cp);
            float sumW = 0.f, r = 0.f, g = 0.f, b = 0.f, variance = 0.f;
            for (int ky = 0; ky < 3; ++ky) {
                const int qy = y + (ky - 1) * step;
                if (qy < 0 || qy >= h) continue;
                for (int kx = 0; kx < 3; ++kx) {
                    const int qx = x + (kx - 1) * step;
                    if (qx < 0 || qx >= w) continue;
                    const std::size_t q = std::size_t(qy) * std::size_t(w) + std::size_t(qx);
                    const GuidePixel& gq = guides[q];
                    const float depth = depthPenalty(gp, gq, float(step));
                    if (depth < 0.f) continue;
                    const float normal = normalWeight(gp, gq);
                    if (normal == 0.f) continue;
                    const FilterPixel& cq = in[q];
                    const float dl = luminance(cq) - lp;
                    // Both pixels are noisy estimates, so their difference
                    // carries both variances; a pixel estimated as noise-free
                    // still accepts a noisy neighbour's share.
                    const float noise = cp.variance + cq.variance + 1e-12f;
                    const float weight = kKernel[kx] * kKernel[ky] * normal *
                                         std::exp(-(dl * dl * luminanceScale / noise + depth));
                    sumW += weight;
                    r += weight * cq.r;
                    g += weight * cq.g;
                    b += weight * cq.b;
                    variance += weight * weight * cq.variance;
                }
            }
            // The centre tap always has weight > 0, so sumW is never zero.
            const float inv = 1.f / sumW;
            out[centre] = FilterPixel{r * inv, g * inv, b * inv, variance * inv * inv};
        }
    });
}

}  // namespace tracer::imageops
