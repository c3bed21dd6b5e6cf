#pragma once

// Image operations applied to a finished frame, in order, after each
// progressive pass: the "tonemapper" and "denoiser" of the OSPRay-style API.
// Both work in place on the frame buffer's RGBA colour.

#include <memory>
#include <optional>

namespace tracer::imageops {

// The filmic curve's parameters. The defaults are OSPRay's, which fit the
// ACES reference response when combined with acesColor.
struct ToneMapperParams {
    float exposure = 1.f;
    float contrast = 1.6773f;
    float shoulder = 0.9714f;
    float midIn = 0.18f;
    float midOut = 0.18f;
    float hdrMax = 11.0785f;
    bool acesColor = true;

    bool operator==(const ToneMapperParams&) const = default;
};

// One frame as the frame buffer holds it. Row 0 is the bottom row; the
// operations do not care, but guides must use the same layout as colour.
struct FrameView {
    int width = 0;
    int height = 0;
    float* color = nullptr;         // RGBA, 4 floats per pixel, processed in place
    const float* albedo = nullptr;  // RGB, 3 floats per pixel, or null
    const float* normal = nullptr;  // RGB, 3 floats per pixel, or null
    const float* depth = nullptr;   // 1 float per pixel, or null
    int sampleCount = 0;            // samples accumulated per pixel so far
    // 1 float per pixel, or null: the share of the direct light sampled at
    // the first hit that reached it, so a shadow's edge is an edge of the
    // guides too.
    const float* visibility = nullptr;
    // Set by applyToneMapper: the colour is display-referred through this
    // curve. The denoiser then filters in the linear domain behind it, since
    // averaging tone-mapped noise darkens the image.
    std::optional<ToneMapperParams> toneMapping;
    // Each pixel's noise, where the frame buffer knows it: its linear RGBA
    // mean of every pass (`color` before any operation changed it) and of a
    // subset of the passes, `subsetSampleCount` of them. How far the two
    // differ measures how far the mean still is from converged.
    const float* linearColor = nullptr;
    const float* subsetColor = nullptr;
    int subsetSampleCount = 0;
};

// Maps linear HDR colour to display-referred [0,1] in place and records the
// mapping in frame.toneMapping; alpha untouched.
void applyToneMapper(const ToneMapperParams& params, FrameView& frame);

struct DenoiserScratch;

// Feature-guided denoiser for progressive path tracing. Keeps its scratch
// buffers between frames, so once the frame size is known nothing is
// allocated per frame; for the same reason one Denoiser takes one frame at a
// time (it spreads that frame over TBB's workers itself).
class Denoiser {
public:
    Denoiser();
    ~Denoiser();
    Denoiser(Denoiser&&) noexcept;
    Denoiser& operator=(Denoiser&&) noexcept;

    void apply(FrameView& frame);

private:
    std::unique_ptr<DenoiserScratch> scratch_;
};

}  // namespace tracer::imageops
