#pragma once

// Working planes of the regression denoiser, kept between frames so that a
// frame of an unchanged size allocates nothing, and the weight that says how
// much two pixels show the same surface.

#include "DenoiserScratch.h"
#include "GuideWeights.h"
#include "ToneCurve.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tracer::imageops {

// The geometry each pixel sees. The normal is the pixel's average with a
// fourth component that is 1 only where no surface was hit (two such pixels
// match each other and nothing else). Depth enters as its inverse, which is
// affine in screen position across a plane (up to the small change of the
// ray's angle), so a tap is judged against the inverse depth the pixel's own
// slopes predict for it.
struct SurfaceGuides {
    Plane nx, ny, nz, noSurface;
    Plane inverseNormalLength2;  // 1 / |average normal|^2: a pixel on a crease matches both faces
    Plane inverseDepth;          // 0 where no surface was hit
    Plane inverseDepthDx, inverseDepthDy;

    void resize(std::size_t pixels) {
        for (Plane* p : {&nx, &ny, &nz, &noSurface, &inverseNormalLength2, &inverseDepth, &inverseDepthDx, &inverseDepthDy})
            p->resize(pixels);
    }

    // How much pixel j, (ox, oy) pixels from pixel i, shows i's surface.
    float weight(std::size_t i, std::size_t j, int ox, int oy) const {
        const float dot = nx[i] * nx[j] + ny[i] * ny[j] + nz[i] * nz[j] + noSurface[i] * noSurface[j];
        const float normalAgreement = normalWeight(dot, inverseNormalLength2[i], inverseNormalLength2[j]);
        const float q = inverseDepth[i], gx = inverseDepthDx[i], gy = inverseDepthDy[i];
        const float predicted = q + gx * float(ox) + gy * float(oy);
        const float tolerance = kRelativeTolerance * q +
                                kSlopeTolerance * (std::fabs(gx) * std::fabs(float(ox)) + std::fabs(gy) * std::fabs(float(oy))) +
                                1e-12f;
        const float miss = (inverseDepth[j] - predicted) / tolerance;
        return normalAgreement * expNegative(miss * miss);
    }

    // Inverse depth may leave its prediction by this share of itself, plus
    // this share of the predicted change over the tap's distance
    // (perspective bends it, surfaces curve).
    static constexpr float kRelativeTolerance = 0.02f;
    static constexpr float kSlopeTolerance = 0.5f;
};

// The fitted function: intercept, screen offset (x, y) and normal difference
// (x, y, z); the intercept is the estimate.
constexpr int kRegressionParameters = 6;
constexpr int kRegressionMatrixTerms = kRegressionParameters * (kRegressionParameters + 1) / 2;

// Weighted least-squares sums of one half's RGB fit around one pixel.
struct NormalEquations {
    std::array<float, kRegressionMatrixTerms> matrix;  // upper triangle, row by row
    std::array<float, kRegressionParameters * 3> rhs;  // per channel
};
struct HalfEquations {
    std::array<NormalEquations, 2> half;
};

struct RegressionScratch {
    int width = 0, height = 0;
    SurfaceGuides surface;
    // The frame buffer's two halves of the passes (the odd passes, then the
    // others), linear and divided by albedo: A's RGB, then B's.
    std::array<Plane, 6> halves;
    bool hasHalves = false;
    std::array<Plane, 6> fits;  // each half's fitted RGB, laid out as `halves`
    // Each half's luminance fitted in a small window, and the variance of
    // such a fit: what tells shading apart that the geometry does not show.
    Plane guideA, guideB, guideVariance;
    std::array<Plane, 3> excess;  // outliers' light taken out of the halves, spread
    Plane smoothing;              // one plane of intermediate results
    // The sums of one row at a time, one row buffer per band of rows that
    // the fit runs in parallel.
    static constexpr int kRowBands = 16;
    std::array<std::vector<HalfEquations>, kRowBands> rowSums;
    LinearDomain domain;  // rebuilt only when the frame's tone mapping changes

    std::size_t pixelCount() const { return std::size_t(width) * std::size_t(height); }

    void resize(int w, int h) {
        if (w == width && h == height) return;
        width = w, height = h;
        const std::size_t n = pixelCount();
        surface.resize(n);
        for (auto* planes : {&halves, &fits})
            for (Plane& p : *planes) p.resize(n);
        for (Plane& p : excess) p.resize(n);
        for (Plane* p : {&guideA, &guideB, &guideVariance, &smoothing}) p->resize(n);
        for (auto& sums : rowSums) sums.resize(std::size_t(w));
    }
};

}  // namespace tracer::imageops
