#include "ImageOperations.h"
#include "ParallelRows.h"
#include "ToneCurve.h"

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
    frame.toneMapping = params;
}

}  // namespace tracer::imageops
