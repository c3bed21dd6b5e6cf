#include "FeatureGuides.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tracer::imageops {
namespace {

// Accumulated normals are averages: shorter than one where a pixel straddles
// a crease or a silhouette, zero where no surface was hit. Anything this short
// counts as no surface.
constexpr float kMinNormalLength = 1e-3f;

float guideValue(float v) { return std::isfinite(v) ? v : 0.f; }

void storeNormal(const float* normal, std::size_t i, GuidePlanes& g) {
    float n[4] = {0.f, 0.f, 1.f, 0.f};  // no guide: one shared normal never stops the filter
    float length = 1.f;
    if (normal) {
        const float x = guideValue(normal[i * 3]), y = guideValue(normal[i * 3 + 1]), z = guideValue(normal[i * 3 + 2]);
        length = std::sqrt(x * x + y * y + z * z);
        if (length >= kMinNormalLength && std::isfinite(length)) {
            // An average is never longer than one; anything longer is rescaled.
            const float scale = length > 1.f ? 1.f / length : 1.f;
            n[0] = x * scale, n[1] = y * scale, n[2] = z * scale;
            length = std::fmin(length, 1.f);
        } else {
            n[0] = n[1] = n[2] = 0.f, n[3] = 1.f;
            length = 1.f;
        }
    }
    g.nx[i] = n[0], g.ny[i] = n[1], g.nz[i] = n[2], g.noSurface[i] = n[3];
    g.inverseNormalLength2[i] = 1.f / (length * length);
}

float depthKey(const float* depth, std::size_t i) {
    if (!depth) return 1.f;
    const float z = depth[i];
    return std::isfinite(z) && z >= 0.f ? z : kNoSurfaceDepth;
}

// The smaller one-sided difference along each axis: a slanted plane keeps its
// true slope, while a depth edge beside the pixel does not inflate it.
float axisSlope(float before, float centre, float after) {
    const float a = before >= 0.f ? std::fabs(centre - before) : INFINITY;
    const float b = after >= 0.f ? std::fabs(after - centre) : INFINITY;
    const float slope = std::fmin(a, b);
    return std::isfinite(slope) ? slope : 0.f;
}

}  // namespace

namespace {

// How far around every surface pixel the frame is worked on: more than the
// reach of the full-resolution steps together (outlier thresholds, noise
// windows, the frame's pass: 6 pixels) plus a block of the coarsest level,
// so that the blocks a surface shares with the sky are averaged from the
// sky's own colour.
constexpr int kSurfaceMargin = 16;

// Level 0's work regions: each row's surface span, widened by the margin and
// joined with the spans of the rows within the margin.
void findWorkRegions(DenoiserScratch& scratch) {
    PyramidLevel& level = scratch.levels[0];
    const int w = level.width, h = level.height;
    forEachRow(h, [&](int y) {
        int begin = w, end = 0;
        for (int q = std::max(y - kSurfaceMargin, 0); q <= std::min(y + kSurfaceMargin, h - 1); ++q) {
            begin = std::min(begin, scratch.surfaceBegin[std::size_t(q)]);
            end = std::max(end, scratch.surfaceEnd[std::size_t(q)]);
        }
        level.rowBegin[std::size_t(y)] = std::max(begin - kSurfaceMargin, 0);
        level.rowEnd[std::size_t(y)] = std::max(std::min(end + kSurfaceMargin, w), level.rowBegin[std::size_t(y)]);
    });
}

// Every level-0 plane holds zero outside the work regions, so that what a
// step near a region's edge reads there is the same whatever earlier frames
// left (no step writes there). Cleared again only when the regions change.
void clearOutsideWorkRegions(DenoiserScratch& scratch) {
    PyramidLevel& level = scratch.levels[0];
    if (level.rowBegin == scratch.clearedBegin && level.rowEnd == scratch.clearedEnd) return;
    const std::size_t w = std::size_t(level.width);
    FilterPlanes& ping = level.ping;
    FilterPlanes& pong = level.pong;
    RgbPlanes& excess = scratch.excess;
    Plane* planes[] = {&ping.r,   &ping.g,   &ping.b,     &ping.luminance, &ping.variance, &pong.r,   &pong.g,
                       &pong.b,   &pong.luminance, &pong.variance, &level.inputVariance, &excess.r, &excess.g, &excess.b};
    forEachRow(level.height, [&](int y) {
        const std::size_t row = std::size_t(y) * w;
        for (Plane* p : planes) {
            std::fill_n(p->begin() + std::ptrdiff_t(row), level.rowBegin[std::size_t(y)], 0.f);
            std::fill(p->begin() + std::ptrdiff_t(row) + level.rowEnd[std::size_t(y)], p->begin() + std::ptrdiff_t(row + w), 0.f);
        }
    });
    scratch.clearedBegin = level.rowBegin;
    scratch.clearedEnd = level.rowEnd;
}

}  // namespace

void buildFeatureGuides(const FrameView& frame, const LinearDomain& domain, DenoiserScratch& scratch) {
    const int w = frame.width, h = frame.height;
    PyramidLevel& level = scratch.levels[0];
    GuidePlanes& g = level.guides;
    FilterPlanes& f = level.ping;
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        int begin = w, end = 0;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = row + std::size_t(x);
            storeNormal(frame.normal, i, g);
            g.depth[i] = depthKey(frame.depth, i);
            if (g.noSurface[i] == 0.f) begin = std::min(begin, x), end = x + 1;
        }
        scratch.surfaceBegin[std::size_t(y)] = begin, scratch.surfaceEnd[std::size_t(y)] = end;
    });
    findWorkRegions(scratch);
    clearOutsideWorkRegions(scratch);
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        for (int x = level.rowBegin[std::size_t(y)]; x < level.rowEnd[std::size_t(y)]; ++x) {
            const std::size_t i = row + std::size_t(x);
            const float* rgba = frame.color + i * 4;
            float* irradiance[3] = {&f.r[i], &f.g[i], &f.b[i]};
            for (int c = 0; c < 3; ++c)
                *irradiance[c] = domain.toLinear(sanitizedRadiance(rgba[c])) / demodulationFactor(frame.albedo, i, c);
            f.luminance[i] = luminance(f.r[i], f.g[i], f.b[i]);
        }
    });
    computeDepthSlopes(level);
}

void computeDepthSlopes(PyramidLevel& level) {
    const int w = level.width, h = level.height;
    const float* depth = level.guides.depth.data();
    float* slope = level.guides.depthSlope.data();
    forEachRow(h, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = row + std::size_t(x);
            if (depth[i] < 0.f) {
                slope[i] = 0.f;
                continue;
            }
            const float left = x > 0 ? depth[i - 1] : kNoSurfaceDepth;
            const float right = x + 1 < w ? depth[i + 1] : kNoSurfaceDepth;
            const float below = y > 0 ? depth[i - std::size_t(w)] : kNoSurfaceDepth;
            const float above = y + 1 < h ? depth[i + std::size_t(w)] : kNoSurfaceDepth;
            slope[i] = std::fmax(axisSlope(left, depth[i], right), axisSlope(below, depth[i], above));
        }
    });
}

}  // namespace tracer::imageops
