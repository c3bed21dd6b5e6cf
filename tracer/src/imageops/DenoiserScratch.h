#pragma once

// Working buffers of the denoiser, kept between frames so that a frame of an
// unchanged size allocates nothing. Every quantity is its own plane: the
// filter's inner loops then run over contiguous floats and vectorise.

#include "ImageOperations.h"
#include "ParallelRows.h"
#include "ToneCurve.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tracer::imageops {

using Plane = std::vector<float>;

// A new frame size zeroes megabytes of planes, each page's first touch a fault: the planes are
// resized side by side on the thread pool, not one after the other on the frame's thread.
inline void resizePlanes(std::initializer_list<Plane*> planes, std::size_t pixels) {
    tbb::parallel_for_each(planes.begin(), planes.end(), [pixels](Plane* p) { p->resize(pixels); });
}

// The geometry each pixel sees, normalised so that a missing guide channel is
// a constant that never stops the filter. The normal is the pixel's average
// (shorter than one where the pixel straddles a crease) with a fourth
// component that is 1 only where no surface was hit: two such pixels then
// match each other and nothing else, without a branch in the filter's inner
// loop.
struct GuidePlanes {
    Plane nx, ny, nz, noSurface;
    Plane inverseNormalLength2;  // 1 / |normal|^2, so that a mixed pixel matches what it is mixed from
    Plane depth;                 // camera distance, or kNoSurfaceDepth where the ray left the scene
    Plane depthSlope;            // expected depth change per pixel along the surface
    Plane visibility;            // share of the sampled direct light that arrived (0 without the channel)

    void resize(std::size_t pixels) {
        resizePlanes({&nx, &ny, &nz, &noSurface, &inverseNormalLength2, &depth, &depthSlope, &visibility}, pixels);
    }
};

// Far enough below any real depth that the difference to it rejects the tap.
constexpr float kNoSurfaceDepth = -1e20f;

struct RgbPlanes {
    Plane r, g, b;

    void resize(std::size_t pixels) {
        resizePlanes({&r, &g, &b}, pixels);
    }
};

// Albedo-demodulated colour ("irradiance"), its luminance, and the estimated
// variance of that luminance: the state the edge-avoiding passes filter.
struct FilterPlanes : RgbPlanes {
    Plane luminance, variance;

    void resize(std::size_t pixels) { resizePlanes({&r, &g, &b, &luminance, &variance}, pixels); }
};

// One resolution of the filter pyramid. Level 0 is the frame; each further
// level halves both sides (rounding up), its pixels the averages of 2 x 2
// blocks of the level below.
struct PyramidLevel {
    int width = 0;
    int height = 0;
    GuidePlanes guides;
    FilterPlanes ping, pong;
    RgbPlanes coarseInput;  // what this level received from the one below, before filtering
    // The noise variance of the level's luminance before filtering. Passes
    // propagate variance as if neighbours' noise were independent, which after
    // a few passes it is not; coarser levels start again from this instead.
    Plane inputVariance;
    // The pixels [rowBegin[y], rowEnd[y]) of each row are worked on. The
    // frame leaves out what lies far from every surface (the sky: nothing to
    // filter there), which stays as it came, and level 1 the blocks of it;
    // coarser levels take whole rows.
    std::vector<int> rowBegin, rowEnd;
    // The variance of a pixel's visibility guide v is at most v (1 - v) times
    // this: 1 / the samples behind it (a mean of values within [0, 1]).
    float visibilityNoise = 0.f;

    std::size_t pixelCount() const { return std::size_t(width) * std::size_t(height); }
    void resize(int w, int h) {
        width = w;
        height = h;
        const std::size_t pixels = pixelCount();
        tbb::parallel_invoke([&] { guides.resize(pixels); }, [&] { ping.resize(pixels); },
                             [&] { pong.resize(pixels); }, [&] { coarseInput.resize(pixels); },
                             [&] { resizePlanes({&inputVariance}, pixels); });
        rowBegin.assign(std::size_t(h), 0);
        rowEnd.assign(std::size_t(h), w);
    }
};

constexpr int kPyramidLevels = 4;

// Rows of the frame per band of its wavefronts (RowWavefront): even (level
// 1's rows are made from pairs of the frame's), and few enough that a band's
// planes stay in a core's cache from one step to the next.
constexpr int kBandRows = 8;
static_assert(kBandRows % 2 == 0);

// Working planes of the coarse fit (CoarseFit.h), of its level's size: the
// first stage's luminance and its slopes per pixel across and down.
struct CoarseFitScratch {
    Plane level, slopeX, slopeY;

    void resize(std::size_t pixels) { resizePlanes({&level, &slopeX, &slopeY}, pixels); }
};

// The cluster rule's planes (ClusterOutliers.h): per pixel of level 1, the
// mean luminance of its 2 x 2 frame pixels and their measured squares, its
// threshold, whether it exceeds that (1 or 0) and whether it lies within one
// of a pixel that does; per frame pixel, its threshold; per row of level 1,
// whether any of its pixels exceeds its threshold.
struct CoarseOutlierScratch {
    Plane luminance, difference, level, rowDifferences, rowLevels;
    Plane threshold, clusterBlock, nearCluster;
    Plane fineThreshold;
    std::vector<unsigned char> rowsWithClusters;
    void resize(const PyramidLevel& coarse, std::size_t framePixels) {
        resizePlanes({&luminance, &difference, &level, &rowDifferences, &rowLevels, &threshold, &clusterBlock, &nearCluster},
                     coarse.pixelCount());
        resizePlanes({&fineThreshold}, framePixels);
        rowsWithClusters.resize(std::size_t(coarse.height));
    }
};

// A pixel without a surface and the light that one half of its passes saw
// alone (LoneSkySamples.h), linear, with what it keeps.
struct LoneSkySample {
    std::size_t pixel = 0;
    std::array<float, 3> light{}, kept{};
};

struct DenoiserScratch {
    std::array<PyramidLevel, kPyramidLevels> levels;
    // Energy taken out of outlier pixels, and spread again at the coarsest level.
    RgbPlanes excess, coarseExcess, spreadExcess;
    // Where the frame measures noise, each pixel's measured variance relative
    // to its squared luminance, within the work regions: taken from the frame
    // buffer's two means by the outlier spreading, read by the noise estimate.
    Plane relativeNoise;
    // The coarsest level's solve before the rebuild from it (UpsamplingCompensation.h).
    std::array<Plane, 3> upsamplingSolve;
    CoarseFitScratch coarseFit;
    // Of the frame's size: the share of each pixel that the coarse levels did
    // not stand for, and the colour of such pixels filtered on their own
    // surface (UnmatchedPixels.h).
    Plane unmatched;
    RgbPlanes unmatchedPatched;
    CoarseOutlierScratch coarseOutliers;
    // Each row's first and one past its last pixel that shows a surface.
    std::vector<int> surfaceBegin, surfaceEnd;
    // Whether the outlier spreading took excess from any pixel of each row
    // (bytes, which the rows' threads write apart).
    std::vector<unsigned char> rowsWithExcess;
    std::vector<unsigned char> coarseRowsWithExcess;  // the same of the coarsest level's rows
    // The frame's work regions for which its planes were last cleared outside.
    std::vector<int> clearedBegin, clearedEnd;
    LinearDomain domain;  // rebuilt only when the frame's tone mapping changes
    RowWavefront wavefront;  // the frame's steps that run band by band (kBandRows)
    std::vector<LoneSkySample> loneSkySamples;  // kept between frames: found anew, rarely more

    int width() const { return levels[0].width; }
    int height() const { return levels[0].height; }
    std::size_t pixelCount() const { return levels[0].pixelCount(); }
    PyramidLevel& coarsest() { return levels[kPyramidLevels - 1]; }

    void resize(int w, int h) {
        if (w == width() && h == height()) return;
        std::array<std::array<int, 2>, kPyramidLevels> sizes;
        for (std::array<int, 2>& size : sizes) {
            size = {w, h};
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        tbb::parallel_for(0, kPyramidLevels, [&](int k) { levels[std::size_t(k)].resize(sizes[std::size_t(k)][0], sizes[std::size_t(k)][1]); });
        excess.resize(pixelCount());
        resizePlanes({&relativeNoise, &unmatched}, pixelCount());
        unmatchedPatched.resize(pixelCount());
        for (std::vector<int>* v : {&surfaceBegin, &surfaceEnd}) v->resize(std::size_t(height()));
        rowsWithExcess.resize(std::size_t(height()));
        // Nothing cleared yet: no region starts at -1.
        for (std::vector<int>* v : {&clearedBegin, &clearedEnd}) v->assign(std::size_t(height()), -1);
        for (RgbPlanes* p : {&coarseExcess, &spreadExcess}) p->resize(coarsest().pixelCount());
        coarseRowsWithExcess.resize(std::size_t(coarsest().height));
        resizePlanes({&upsamplingSolve[0], &upsamplingSolve[1], &upsamplingSolve[2]}, coarsest().pixelCount());
        coarseFit.resize(coarsest().pixelCount());
        coarseOutliers.resize(levels[1], pixelCount());
    }
};

// Dividing by a near-black albedo would turn the faintest light on it into a
// huge irradiance; below this the colour is divided by the floor instead. The
// same factor multiplies back, so the round trip stays exact.
constexpr float kMinDemodulationAlbedo = 0.01f;
constexpr float kMaxDemodulationAlbedo = 1e3f;

inline float albedoFactor(float a) {
    return a > kMinDemodulationAlbedo ? std::min(a, kMaxDemodulationAlbedo) : kMinDemodulationAlbedo;  // NaN: floor
}

inline float demodulationFactor(const float* albedo, std::size_t pixel, int channel) {
    return albedo ? albedoFactor(albedo[pixel * 3 + std::size_t(channel)]) : 1.f;
}

// Non-finite samples (a NaN from a degenerate path) would spread over the
// whole filter footprint, and absurd magnitudes would overflow the variance;
// the former count as black, the latter are capped far above any radiance.
constexpr float kMaxRadiance = 1e12f;
inline float sanitizedRadiance(float v) { return std::isfinite(v) ? std::clamp(v, -kMaxRadiance, kMaxRadiance) : 0.f; }

inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace tracer::imageops
