#include "ToneCurve.h"

#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// An AVX2 version of a function beside its default one, the loader picking
// the one the CPU runs (as TRACER_VECTOR_KERNEL), written with intrinsics.
#if defined(__x86_64__) && defined(__GNUC__)
#define TRACER_GATHER_KERNEL 1
#include <immintrin.h>
#else
#define TRACER_GATHER_KERNEL 0
#endif

// Declared vectorisable, so that a loop calling them calls the vector math
// library's versions (libmvec) for the loop's vector width.
extern "C" float exp2f(float) noexcept __attribute__((__simd__("notinbranch")));
extern "C" float log2f(float) noexcept __attribute__((__simd__("notinbranch")));

namespace tracer::imageops {

FilmicCurve::FilmicCurve(const ToneMapperParams& p)
    : a_(p.contrast), ad_(p.contrast * p.shoulder), hdrMax_(p.hdrMax) {
    const double a = p.contrast, ad = double(p.contrast) * p.shoulder;
    const double midInA = std::pow(double(p.midIn), a);
    const double midInAd = std::pow(double(p.midIn), ad);
    const double maxA = std::pow(double(p.hdrMax), a);
    const double maxAd = std::pow(double(p.hdrMax), ad);
    const double denominator = (maxAd - midInAd) * p.midOut;
    b_ = float((maxA * p.midOut - midInA) / denominator);
    c_ = float((maxAd * midInA - maxA * midInAd * p.midOut) / denominator);
    solvable_ = std::isfinite(b_) && std::isfinite(c_) && p.contrast > 0.f && p.midIn > 0.f && p.midOut > 0.f &&
                p.hdrMax > p.midIn;
}

float FilmicCurve::operator()(float x) const {
    if (!(x > 0.f)) return 0.f;  // also maps NaN to black
    // Parameters without a solution (hdrMax at or below midIn, midOut 0) fall
    // back to a plain clip rather than painting the frame with NaN.
    if (!solvable_) return std::min(x, 1.f);
    // At and beyond hdrMax the curve is clipped; checking first keeps
    // infinities away from exp2().
    if (x >= hdrMax_) return 1.f;
    const float logX = std::log2(x);
    const float y = std::exp2(a_ * logX) / (b_ * std::exp2(ad_ * logX) + c_);
    return std::clamp(y, 0.f, 1.f);
}

namespace {

// FilmicCurve::operator() of a solvable curve for `count` values in place:
// everything computed, then chosen by selects.
TRACER_VECTOR_KERNEL
void applyCurve(float a, float ad, float b, float c, float hdrMax, float* __restrict values, int count) {
    for (int i = 0; i < count; ++i) {
        const float x = values[i];
        const float logX = log2f(x);
        const float y = std::clamp(exp2f(a * logX) / (b * exp2f(ad * logX) + c), 0.f, 1.f);
        const float belowMax = x >= hdrMax ? 1.f : y;
        values[i] = x > 0.f ? belowMax : 0.f;  // also maps NaN to black
    }
}

}  // namespace

void FilmicCurve::operator()(float* values, int count) const {
    if (solvable_) {
        applyCurve(a_, ad_, b_, c_, hdrMax_, values, count);
        return;
    }
    for (int i = 0; i < count; ++i) values[i] = (*this)(values[i]);
}

LinearDomain::LinearDomain(const std::optional<ToneMapperParams>& toneMapping) : toneMapping_(toneMapping) {
    if (!toneMapping) return;
    const FilmicCurve curve(*toneMapping);
    if (!curve.solvable()) return;  // the plain clip is its own inverse on [0, 1]
    curve_ = curve;
    // Built once per parameter set (the denoiser keeps it between frames), so
    // plain bisection on the monotonic curve is good enough.
    for (int k = 0; k <= kNodes; ++k) {
        const float u = float(k) / float(kNodes), display = u * u;
        float lo = 0.f, hi = curve.hdrMax();
        for (int i = 0; i < 40; ++i) {
            const float mid = 0.5f * (lo + hi);
            (curve(mid) < display ? lo : hi) = mid;
        }
        nodeLinear_[std::size_t(k)] = k == kNodes ? curve.hdrMax() : 0.5f * (lo + hi);
    }
}

float LinearDomain::toLinear(float display) const {
    toLinear(&display, 1);
    return display;
}

namespace {

// The linear value of one display value: its position among the table's
// nodes (the node below and the fraction beyond it), interpolated.
inline float interpolateNode(const float* nodeLinear, int nodes, float display) {
    const float clamped = display > 0.f ? std::min(display, 1.f) : 0.f;
    const float u = std::sqrt(clamped) * float(nodes);
    const int node = std::min(int(u), nodes - 1);
    const float fraction = u - float(node);
    const float low = nodeLinear[node], high = nodeLinear[node + 1];
    return low + fraction * (high - low);
}

// interpolateNode over `count` values in place. Written for AVX2 with
// gathers below: the compiler's own vectorisation loads the table lane by
// lane (its tuning shuns gathers; on the exterior scene at full HD, 25 M
// instructions a frame where the gathers take 10 M).
#if TRACER_GATHER_KERNEL
__attribute__((target("default")))
#endif
void interpolateNodes(const float* nodeLinear, int nodes, float* values, int count) {
    for (int i = 0; i < count; ++i) values[i] = interpolateNode(nodeLinear, nodes, values[i]);
}

#if TRACER_GATHER_KERNEL
// The same operations lane by lane (no fused multiply-adds): the same bits.
__attribute__((target("avx2"))) void interpolateNodes(const float* nodeLinear, int nodes, float* values, int count) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.f), scale = _mm256_set1_ps(float(nodes));
    const __m256i lastNode = _mm256_set1_epi32(nodes - 1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 display = _mm256_loadu_ps(values + i);
        // display > 0 ? min(display, 1) : 0 (NaN: 0).
        const __m256 clamped = _mm256_and_ps(_mm256_cmp_ps(display, zero, _CMP_GT_OQ), _mm256_min_ps(display, one));
        const __m256 u = _mm256_mul_ps(_mm256_sqrt_ps(clamped), scale);
        const __m256i node = _mm256_min_epi32(_mm256_cvttps_epi32(u), lastNode);
        const __m256 fraction = _mm256_sub_ps(u, _mm256_cvtepi32_ps(node));
        const __m256 low = _mm256_i32gather_ps(nodeLinear, node, 4), high = _mm256_i32gather_ps(nodeLinear + 1, node, 4);
        _mm256_storeu_ps(values + i, _mm256_add_ps(low, _mm256_mul_ps(fraction, _mm256_sub_ps(high, low))));
    }
    for (; i < count; ++i) values[i] = interpolateNode(nodeLinear, nodes, values[i]);
}
#endif

}  // namespace

void LinearDomain::toLinear(float* values, int count) const {
    if (curve_) interpolateNodes(nodeLinear_.data(), kNodes, values, count);
}

float LinearDomain::toDisplay(float linear) const { return curve_ ? (*curve_)(linear) : linear; }

void LinearDomain::toDisplay(float* values, int count) const {
    if (curve_) (*curve_)(values, count);
}

}  // namespace tracer::imageops
