#pragma once

#include "ImageOperations.h"

#include <array>
#include <optional>

namespace tracer::imageops {

// Lottes' filmic curve f(x) = x^a / (b * x^(a*d) + c), a = contrast,
// d = shoulder, with b and c solved so that the curve passes through
// (midIn, midOut) and reaches exactly 1 at hdrMax, beyond which it clips.
class FilmicCurve {
public:
    explicit FilmicCurve(const ToneMapperParams& params);
    float operator()(float x) const;  // linear, after exposure -> display [0, 1]
    // The same for `count` values in place, in a loop that vectorises (the
    // vector math library's exp2 and log2, within an ulp or two of the
    // scalar ones).
    void operator()(float* values, int count) const;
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
    float toLinear(float display) const;
    void toLinear(float* values, int count) const;  // in place, in loops that vectorise
    float toDisplay(float linear) const;
    void toDisplay(float* values, int count) const;  // in place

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
