#pragma once

// Working buffers of the denoiser, kept between frames so that a frame of an
// unchanged size allocates nothing. Every quantity is its own plane: the
// filter's inner loops then run over contiguous floats and vectorise.

#include "ImageOperations.h"
#include "ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tracer::imageops {

using Plane = std::vector<float>;

// The geometry each pixel sees, normalised so that a missing guide channel is
// a constant that never stops the filter. The normal has a fourth component
// that is 1 only where no surface was hit: two such pixels then match each
// other and nothing else, without a branch in the filter's inner loop.
struct GuidePlanes {
    Plane nx, ny, nz, noSurface;
    Plane depth;       // camera distance, or kNoSurfaceDepth where the ray left the scene
    Plane depthSlope;  // expected depth change per pixel along the surface
};

// Far enough below any real depth that the difference to it rejects the tap.
constexpr float kNoSurfaceDepth = -1e20f;

// Albedo-demodulated colour ("irradiance"), its luminance, and the estimated
// variance of that luminance: the state the edge-avoiding levels filter.
struct FilterPlanes {
    Plane r, g, b, luminance, variance;
};

struct DenoiserScratch {
    int width = 0;
    int height = 0;
    GuidePlanes guides;
    FilterPlanes ping, pong;
    LinearDomain domain;  // rebuilt only when the frame's tone mapping changes

    std::size_t pixelCount() const { return std::size_t(width) * std::size_t(height); }
    void resize(int w, int h) {
        if (w == width && h == height) return;
        width = w;
        height = h;
        for (Plane* p : {&guides.nx, &guides.ny, &guides.nz, &guides.noSurface, &guides.depth, &guides.depthSlope})
            p->resize(pixelCount());
        for (FilterPlanes* f : {&ping, &pong})
            for (Plane* p : {&f->r, &f->g, &f->b, &f->luminance, &f->variance}) p->resize(pixelCount());
    }
};

// Dividing by a near-black albedo would turn the faintest light on it into a
// huge irradiance; below this the colour is divided by the floor instead. The
// same factor multiplies back, so the round trip stays exact.
constexpr float kMinDemodulationAlbedo = 0.01f;
constexpr float kMaxDemodulationAlbedo = 1e3f;

inline float demodulationFactor(const float* albedo, std::size_t pixel, int channel) {
    if (!albedo) return 1.f;
    const float a = albedo[pixel * 3 + std::size_t(channel)];
    return a > kMinDemodulationAlbedo ? std::min(a, kMaxDemodulationAlbedo) : kMinDemodulationAlbedo;  // NaN: floor
}

// Non-finite samples (a NaN from a degenerate path) would spread over the
// whole filter footprint, and absurd magnitudes would overflow the variance;
// the former count as black, the latter are capped far above any radiance.
constexpr float kMaxRadiance = 1e12f;
inline float sanitizedRadiance(float v) { return std::isfinite(v) ? std::clamp(v, -kMaxRadiance, kMaxRadiance) : 0.f; }

inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace tracer::imageops
