#pragma once

#include "ImageOperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tracer::imageops {

// Lottes' filmic curve f(x) = x^a / (b * x^(a*d) + c), a = contrast,
// d = shoulder, with b and c solved so that the curve passes through
// (midIn, midOut) and reaches exactly 1 at hdrMax, beyond which it clips.
class FilmicCurve {
public:
    explicit FilmicCurve(const ToneMapperParams& params);
    float operator()(float x) const;  // linear, after exposure -> display [0, 1]
    bool solvable() const { return solvable_; }
    float hdrMax() const { return hdrMax_; }

private:
    float a_, ad_, hdrMax_;
    float b_ = 0.f, c_ = 0.f;
    bool solvable_ = false;
};

// The domain the denoiser filters in. A tone-mapped frame is taken back
// through the inverse of its curve, channel by channel, and forward again
// afterwards; the ACES matrices are left out of the round trip because only
// the curve's bend biases an average. Without tone mapping both directions
// are the identity.
class LinearDomain {
public:
    LinearDomain() = default;  // the identity
    explicit LinearDomain(const std::optional<ToneMapperParams>& toneMapping);
    bool isFor(const std::optional<ToneMapperParams>& toneMapping) const { return toneMapping == toneMapping_; }
    bool isIdentity() const { return !curve_; }
    float toLinear(float display) const { return curve_ ? curveToLinear(display) : display; }
    // toLinear where the domain is no identity; inline, so that a loop over a
    // row of pixels vectorises around it.
    float curveToLinear(float display) const {
        const float clamped = display > 0.f ? std::min(display, 1.f) : 0.f;
        const float u = std::sqrt(clamped) * float(kNodes);
        const int k = std::min(int(u), kNodes - 1);
        const float t = u - float(k);
        return nodeLinear_[std::size_t(k)] + t * (nodeLinear_[std::size_t(k) + 1] - nodeLinear_[std::size_t(k)]);
    }
    float toDisplay(float linear) const;

private:
    // The inverse curve sampled at display values (k / kNodes)^2: dense near
    // black, where the curve is steepest, so that interpolating between the
    // samples stays within 1e-4 of the exact round trip.
    static constexpr int kNodes = 1024;
    std::optional<ToneMapperParams> toneMapping_;
    std::optional<FilmicCurve> curve_;
    std::array<float, kNodes + 1> nodeLinear_{};
};

}  // namespace tracer::imageops
