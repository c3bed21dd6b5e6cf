#include "FeatureGuides.h"

#include "ParallelRows.h"

#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

float guideValue(float v) { return std::isfinite(v) ? v : 0.f; }

// Accumulated normals are averages: shorter than one at silhouettes, zero
// where no surface was hit. Anything this short counts as no surface.
constexpr float kMinNormalLength = 1e-3f;

void storeNormal(const float* normal, std::size_t i, GuidePixel& g) {
    if (!normal) {  // no guide: one shared normal never stops the filter
        g.nx = 0.f, g.ny = 0.f, g.nz = 1.f, g.noSurface = 0.f;
        return;
    }
    const float x = guideValue(normal[i * 3]), y = guideValue(normal[i * 3 + 1]),
                z = guideValue(normal[i * 3 + 2]);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length < kMinNormalLength) {
        g.nx = g.ny = g.nz = 0.f, g.noSurface = 1.f;
        return;
    }
    g.nx = x / length, g.ny = y / length, g.nz = z / length, g.noSurface = 0.f;
}

float depthKey(const float* depth, std::size_t i) {
    if (!depth) return 1.f;
    const float z = depth[i];
    return std::isfinite(z) && z >= 0.f ? z : kNoSurfaceDepth;
}

// The smaller one-sided difference along each axis: a slanted plane keeps its
// true slope, while a depth edge beside the pixel does not inflate it.
float axisSlope(float left, float centre, float right) {
    const float a = left >= 0.f ? std::fabs(centre - left) : INFINITY;
    const float b = right >= 0.f ? std::fabs(right - centre) : INFINITY;
    const float slope = std::fmin(a, b);
    return std::isfinite(slope) ? slope : 0.f;
}

}  // namespace

void buildFeatureGuides(const FrameView& frame, DenoiserScratch& scratch) {
    const int w = frame.width, h = frame.height;
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            GuidePixel& g = scratch.guides[i];
            storeNormal(frame.normal, i, g);
            g.depth = depthKey(frame.depth, i);
            FilterPixel& p = scratch.ping[i];
            const float* rgba = frame.color + i * 4;
            p.r = sanitizedRadiance(rgba[0]) / demodulationFactor(frame.albedo, i, 0);
            p.g = sanitizedRadiance(rgba[1]) / demodulationFactor(frame.albedo, i, 1);
            p.b = sanitizedRadiance(rgba[2]) / demodulationFactor(frame.albedo, i, 2);
            p.variance = 0.f;
        }
    });
    // Slopes need the neighbours' depth keys, so they follow in a second sweep.
    GuidePixel* guides = scratch.guides.data();
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            GuidePixel& g = guides[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            if (g.depth < 0.f) {
                g.depthSlope = 0.f;
                continue;
            }
            auto depthAt = [&](int px, int py) {
                if (px < 0 || py < 0 || px >= w || py >= h) return kNoSurfaceDepth;
                return guides[std::size_t(py) * std::size_t(w) + std::size_t(px)].depth;
            };
            g.depthSlope = std::fmax(axisSlope(depthAt(x - 1, y), g.depth, depthAt(x + 1, y)),
                                     axisSlope(depthAt(x, y - 1), g.depth, depthAt(x, y + 1)));
        }
    });
}

}  // namespace tracer::imageops
