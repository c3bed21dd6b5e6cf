#include "ImageOperations.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

using Matrix3 = float[3][3];

// Linear sRGB into the ACES working space, with the reference rendering
// transform's desaturation folded in; the output matrix undoes the primaries
// and adds the display transform's desaturation. Rows sum to one, so grey
// stays grey and only saturated colours are affected.
constexpr Matrix3 kAcesInput = {
    {0.59719f, 0.35458f, 0.04823f},
    {0.07600f, 0.90834f, 0.01566f},
    {0.02840f, 0.13383f, 0.83777f},
};
constexpr Matrix3 kAcesOutput = {
    {1.60475f, -0.53108f, -0.07367f},
    {-0.10208f, 1.10813f, -0.00605f},
    {-0.00327f, -0.07276f, 1.07602f},
};

void multiply(const Matrix3& m, float rgb[3]) {
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    for (int i = 0; i < 3; ++i) rgb[i] = m[i][0] * r + m[i][1] * g + m[i][2] * b;
}

// Lottes' filmic curve f(x) = x^a / (b * x^(a*d) + c), a = contrast,
// d = shoulder. b and c are solved once per frame so that the curve passes
// through (midIn, midOut) and reaches exactly 1 at hdrMax.
class FilmicCurve {
public:
    explicit FilmicCurve(const ToneMapperParams& p)
        : a_(p.contrast), ad_(p.contrast * p.shoulder), hdrMax_(p.hdrMax) {
        const double a = p.contrast, ad = double(p.contrast) * p.shoulder;
        const double midInA = std::pow(double(p.midIn), a);
        const double midInAd = std::pow(double(p.midIn), ad);
        const double maxA = std::pow(double(p.hdrMax), a);
        const double maxAd = std::pow(double(p.hdrMax), ad);
        const double denominator = (maxAd - midInAd) * p.midOut;
        b_ = float((maxA * p.midOut - midInA) / denominator);
        c_ = float((maxAd * midInA - maxA * midInAd * p.midOut) / denominator);
        valid_ = std::isfinite(b_) && std::isfinite(c_) && p.contrast > 0.f && p.midIn > 0.f &&
                 p.midOut > 0.f && p.hdrMax > p.midIn;
    }

    float operator()(float x) const {
        if (!(x > 0.f)) return 0.f;  // also maps NaN to black
        // Parameters without a solution (hdrMax at or below midIn, midOut 0)
        // fall back to a plain clip rather than painting the frame with NaN.
        if (!valid_) return std::min(x, 1.f);
        // At and beyond hdrMax the curve is clipped; checking first keeps
        // infinities away from exp2().
        if (x >= hdrMax_) return 1.f;
        const float logX = std::log2(x);
        const float y = std::exp2(a_ * logX) / (b_ * std::exp2(ad_ * logX) + c_);
        return std::clamp(y, 0.f, 1.f);
    }

private:
    float a_, ad_, hdrMax_;
    float b_ = 0.f, c_ = 0.f;
    bool valid_ = false;
};

}  // namespace

void applyToneMapper(const ToneMapperParams& params, FrameView& frame) {
    if (!frame.color || frame.width <= 0 || frame.height <= 0) return;
    const FilmicCurve curve(params);
    const std::size_t width = std::size_t(frame.width);
    float* const color = frame.color;
    forEachRow(frame.height, [&](int y) {
        float* pixel = color + std::size_t(y) * width * 4;
        for (std::size_t x = 0; x < width; ++x, pixel += 4) {
            float rgb[3] = {pixel[0] * params.exposure, pixel[1] * params.exposure, pixel[2] * params.exposure};
            if (params.acesColor) multiply(kAcesInput, rgb);
            for (float& channel : rgb) channel = curve(channel);
            if (params.acesColor) multiply(kAcesOutput, rgb);
            for (int c = 0; c < 3; ++c) pixel[c] = std::clamp(rgb[c], 0.f, 1.f);
        }
    });
}

}  // namespace tracer::imageops
