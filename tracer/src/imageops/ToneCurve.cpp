#include "ToneCurve.h"

#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// The linear values of `count` display values in place: each display value's
// position among the table's nodes (the node below and the fraction beyond
// it), interpolated. One loop without branches, so that it vectorises, the
// table lookups as gathers.
TRACER_VECTOR_KERNEL
void interpolateNodes(const float* __restrict nodeLinear, int nodes, float* __restrict values, int count) {
    for (int i = 0; i < count; ++i) {
        const float clamped = values[i] > 0.f ? std::min(values[i], 1.f) : 0.f;
        const float u = std::sqrt(clamped) * float(nodes);
        const int node = std::min(int(u), nodes - 1);
        const float fraction = u - float(node);
        const float low = nodeLinear[node], high = nodeLinear[node + 1];
        values[i] = low + fraction * (high - low);
    }
}

}  // namespace

void LinearDomain::toLinear(float* values, int count) const {
    if (curve_) interpolateNodes(nodeLinear_.data(), kNodes, values, count);
}

float LinearDomain::toDisplay(float linear) const { return curve_ ? (*curve_)(linear) : linear; }

void LinearDomain::toDisplay(float* values, int count) const {
    if (curve_) (*curve_)(values, count);
}

}  // namespace tracer::imageops
