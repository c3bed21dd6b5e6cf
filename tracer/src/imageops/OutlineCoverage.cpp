#include "OutlineCoverage.h"

#include <algorithm>
#include <cmath>

namespace tracer::imageops {
namespace {

constexpr float kFilterSigma = 0.5f;
constexpr float kLeastStepAlongNormal = 0.70710678f;
constexpr float kCountDeviations = 3.f;

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// Phi^-1(p) for p in (0, 1), by bisection: called for a few outline pixels a
// frame, where a closed form's precision would buy nothing.
double inverseNormalCdf(double p) {
    double low = -40.0, high = 40.0;
    for (int i = 0; i < 64; ++i) {
        const double mid = 0.5 * (low + high);
        (normalCdf(mid) < p ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

}  // namespace

float coverageOneStepOut(float neighbourCoverage) {
    if (!(neighbourCoverage > 0.f)) return 0.f;  // NaN too: a neighbour that saw nothing lets nothing reach
    if (neighbourCoverage >= 1.f) return 1.f;
    return float(normalCdf(inverseNormalCdf(neighbourCoverage) - kLeastStepAlongNormal / kFilterSigma));
}

bool withinCountNoise(float samples, float boundSamples) {
    return samples - boundSamples <= kCountDeviations * std::sqrt(std::max(samples, 1.f));
}

}  // namespace tracer::imageops
