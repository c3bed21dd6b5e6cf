#include "ImageOperations.h"
#include "ParallelRows.h"
#include "ToneCurve.h"
#include "VectorKernel.h"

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

// Pixels per call of the curve: a chunk's channels stay on the stack.
constexpr int kChunk = 64;

// rgb = m * rgb for `count` pixels held as three planes.
TRACER_VECTOR_KERNEL
void multiply(const Matrix3& m, float (&rgb)[3][kChunk], int count) {
    float *__restrict r = rgb[0], *__restrict g = rgb[1], *__restrict b = rgb[2];
    for (int k = 0; k < count; ++k) {
        const float x = r[k], y = g[k], z = b[k];
        r[k] = m[0][0] * x + m[0][1] * y + m[0][2] * z;
        g[k] = m[1][0] * x + m[1][1] * y + m[1][2] * z;
        b[k] = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    }
}

// The pixels [0, count) of an RGBA run, in place: exposure, optional ACES
// matrices, the curve on each channel (over the whole chunk at once, in loops
// that vectorise) and the clip to [0, 1]; alpha is untouched.
TRACER_VECTOR_KERNEL
void mapPixels(const ToneMapperParams& params, const FilmicCurve& curve, float* __restrict rgba, int count) {
    float rgb[3][kChunk];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < count; ++k) rgb[c][k] = rgba[4 * k + c] * params.exposure;
    if (params.acesColor) multiply(kAcesInput, rgb, count);
    for (float* channel : rgb) curve(channel, count);
    if (params.acesColor) multiply(kAcesOutput, rgb, count);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < count; ++k) rgba[4 * k + c] = std::clamp(rgb[c][k], 0.f, 1.f);
}

}  // namespace

void applyToneMapper(const ToneMapperParams& params, FrameView& frame) {
    if (!frame.color || frame.width <= 0 || frame.height <= 0) return;
    const FilmicCurve curve(params);
    const std::size_t width = std::size_t(frame.width);
    float* const color = frame.color;
    forEachRow(frame.height, [&](int y) {
        float* row = color + std::size_t(y) * width * 4;
        for (std::size_t x = 0; x < width; x += kChunk)
            mapPixels(params, curve, row + 4 * x, int(std::min<std::size_t>(kChunk, width - x)));
    });
    frame.toneMapping = params;
}

}  // namespace tracer::imageops
