#include "EdgeAvoidingPass.h"

#include "ParallelRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tracer::imageops {
namespace {

// Luminance differences are compared with the noise both pixels carry: a
// difference of kLuminanceSigma standard deviations of that noise keeps
// weight exp(-1/2).
constexpr float kLuminanceSigma = 2.5f;
constexpr float kLuminanceScale = 1.f / (2.f * kLuminanceSigma * kLuminanceSigma);
// Depth may differ by this many times the surface's own slope per pixel of
// tap distance (plus a small share of the depth itself) before the tap fades.
constexpr float kDepthSlopeTolerance = 1.5f;
constexpr float kDepthRelativeTolerance = 0.005f;

constexpr float kKernel[3] = {0.25f, 0.5f, 0.25f};

// Pixels per inner loop: long enough to vectorise, short enough that the
// accumulators stay on the stack.
constexpr int kChunk = 64;

// exp(-x) for x >= 0 to about 1e-3 relative: the weights need no more, and
// std::exp would dominate the whole filter. Written without calls or
// branches so that the loops around it vectorise.
inline float expNegative(float x) {
    // Clamped in the integer domain, where the order of non-negative floats is
    // the order of their bits: float comparisons would keep the loop scalar.
    const std::int32_t clamped = std::min(std::bit_cast<std::int32_t>(x), std::bit_cast<std::int32_t>(87.f));
    // 2^(-x log2 e), shifted by the exponent bias so that truncation is floor.
    const float t = 127.f - std::bit_cast<float>(clamped) * 1.44269504f;
    const int biased = int(t);
    const float f = t - float(biased);
    const float fraction = 1.f + f * (0.6931472f + f * (0.2402265f + f * (0.0555041f + f * 0.0096181f)));
    return fraction * std::bit_cast<float>(std::uint32_t(biased) << 23);
}

// Normal weight is (n_p . n_q)^128: 0.6 across a 5 degree crease, 0.14 across
// 10 degrees, nothing across 20.
// Spelled out as squarings because a loop here keeps the caller from
// vectorising.
inline float normalWeight(float cosine) {
    float w = 0.5f * (cosine + std::fabs(cosine));  // max(0, cosine) without a comparison
    w *= w, w *= w, w *= w, w *= w, w *= w, w *= w, w *= w;
    return w;
}

// Weights of rejected taps underflow into denormals, which the FPU handles
// very slowly; on edges and in clean regions that is most taps, and the filter
// ran at half speed there. Flushing them to zero changes nothing visible. The previous mode comes back
// when the row is done, since TBB's workers run other code too.
class FlushDenormalsToZero {
public:
#if defined(__SSE2__)
    FlushDenormalsToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~FlushDenormalsToZero() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

struct Accumulators {
    float weight[kChunk], r[kChunk], g[kChunk], b[kChunk], variance[kChunk];
    float depthScale[kChunk];  // 1 / allowed depth difference of each centre
};

// Adds one tap, (dx, dy) * step away, to the centres x0 .. x0 + count - 1 of
// row y. The caller has checked the tap's row; its columns are clipped here,
// so the loop itself has no bounds test.
void addTap(const DenoiserScratch& s, const FilterPlanes& in, int y, int x0, int count, int dx, int qy,
            float kernel, Accumulators& acc) {
    const int w = s.width;
    const int begin = std::max(x0, -dx), end = std::min(x0 + count, w - dx);
    const std::size_t p0 = std::size_t(y) * std::size_t(w), q0 = std::size_t(qy) * std::size_t(w);
    const GuidePlanes& g = s.guides;
    const float *__restrict nx = g.nx.data(), *__restrict ny = g.ny.data(), *__restrict nz = g.nz.data(),
                *__restrict none = g.noSurface.data(), *__restrict depth = g.depth.data();
    const float *__restrict lum = in.luminance.data(), *__restrict var = in.variance.data(),
                *__restrict r = in.r.data(), *__restrict gr = in.g.data(), *__restrict b = in.b.data();
    for (int x = begin; x < end; ++x) {
        const std::size_t p = p0 + std::size_t(x), q = q0 + std::size_t(x + dx);
        const int k = x - x0;
        const float normal = normalWeight(nx[p] * nx[q] + ny[p] * ny[q] + nz[p] * nz[q] + none[p] * none[q]);
        const float dl = lum[q] - lum[p];
        // Both pixels are noisy estimates, so their difference carries both
        // variances; a pixel estimated as noise-free still accepts a noisy
        // neighbour's share.
        const float noise = var[p] + var[q] + 1e-12f;
        const float penalty = dl * dl * kLuminanceScale / noise + std::fabs(depth[q] - depth[p]) * acc.depthScale[k];
        const float weight = kernel * normal * expNegative(penalty);
        acc.weight[k] += weight;
        acc.r[k] += weight * r[q];
        acc.g[k] += weight * gr[q];
        acc.b[k] += weight * b[q];
        acc.variance[k] += weight * weight * var[q];
    }
}

}  // namespace

void edgeAvoidingPass(const DenoiserScratch& s, const FilterPlanes& in, FilterPlanes& out, int step) {
    const int w = s.width, h = s.height;
    forEachRow(h, [&](int y) {
        const FlushDenormalsToZero flush;
        const std::size_t row = std::size_t(y) * std::size_t(w);
        for (int x0 = 0; x0 < w; x0 += kChunk) {
            const int count = std::min(kChunk, w - x0);
            Accumulators acc{};
            for (int k = 0; k < count; ++k) {
                const std::size_t p = row + std::size_t(x0 + k);
                const float tolerance = kDepthSlopeTolerance * s.guides.depthSlope[p] * float(step) +
                                        kDepthRelativeTolerance * std::fabs(s.guides.depth[p]) + 1e-6f;
                acc.depthScale[k] = 1.f / tolerance;
            }
            for (int ky = 0; ky < 3; ++ky) {
                const int qy = y + (ky - 1) * step;
                if (qy < 0 || qy >= h) continue;
                for (int kx = 0; kx < 3; ++kx)
                    addTap(s, in, y, x0, count, (kx - 1) * step, qy, kKernel[kx] * kKernel[ky], acc);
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
    });
}

}  // namespace tracer::imageops
