#include "FeatureGuides.h"

#include "ParallelRows.h"
#include "Pyramid.h"
#include "VectorKernel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace tracer::imageops {
namespace {

// Accumulated normals are averages: shorter than one where a pixel straddles
// a crease or a silhouette, zero where no surface was hit. Anything this short
// counts as no surface.
constexpr float kMinNormalLength = 1e-3f;

// Comparisons in place of std::isfinite, which keeps a loop around it scalar.
inline bool finite(float v) { return std::fabs(v) <= FLT_MAX; }  // false for NaN
inline float guideValue(float v) { return finite(v) ? v : 0.f; }

// The first and one past the last pixel of a row that show a surface
// (begin >= end where none does).
struct SurfaceSpan {
    int begin, end;
};

// Level 0's normal guides of the pixels [row, row + w) from the frame's
// normal channel, and the row's surface span. One loop without branches, so
// that it vectorises.
TRACER_VECTOR_KERNEL
SurfaceSpan storeNormals(const float* __restrict normal, GuidePlanes& g, std::size_t row, int w) {
    float *__restrict nx = g.nx.data() + row, *__restrict ny = g.ny.data() + row, *__restrict nz = g.nz.data() + row,
                      *__restrict none = g.noSurface.data() + row,
                      *__restrict inverseLength2 = g.inverseNormalLength2.data() + row;
    normal += 3 * row;
    for (int x = 0; x < w; ++x) {
        const float a = guideValue(normal[3 * x]), b = guideValue(normal[3 * x + 1]), c = guideValue(normal[3 * x + 2]);
        const float length = std::sqrt(a * a + b * b + c * c);
        // An average is never longer than one; anything longer is rescaled.
        // Too short (or overflowing) is no surface, whose normal matches only
        // other pixels without one.
        const bool surface = (length >= kMinNormalLength) & finite(length);
        const float scale = surface ? 1.f / std::max(length, 1.f) : 0.f;
        const float kept = surface ? std::min(length, 1.f) : 1.f;
        nx[x] = a * scale, ny[x] = b * scale, nz[x] = c * scale, none[x] = surface ? 0.f : 1.f;
        inverseLength2[x] = 1.f / (kept * kept);
    }
    // Each reduction in a loop of its own: together, or beside the stores
    // above, they kept the loops scalar.
    SurfaceSpan span{w, 0};
    for (int x = 0; x < w; ++x) {
        const int first = none[x] == 0.f ? x : w;
        span.begin = first < span.begin ? first : span.begin;
    }
    for (int x = 0; x < w; ++x) {
        const int end = none[x] == 0.f ? x + 1 : 0;
        span.end = end > span.end ? end : span.end;
    }
    return span;
}

// Level 0's depth guides of the pixels [row, row + w): the camera distance,
// or kNoSurfaceDepth where the ray left the scene.
TRACER_VECTOR_KERNEL
void storeDepths(const float* __restrict depth, GuidePlanes& g, std::size_t row, int w) {
    float* __restrict key = g.depth.data() + row;
    depth += row;
    for (int x = 0; x < w; ++x) key[x] = depth[x] >= 0.f && depth[x] <= FLT_MAX ? depth[x] : kNoSurfaceDepth;
}

// Without a normal or depth channel, that guide is a constant that never
// stops the filter: one shared normal, one depth. Answers the row's surface
// span (the whole row without normals).
SurfaceSpan storeGuides(const FrameView& frame, GuidePlanes& g, std::size_t row, int w) {
    const auto first = std::ptrdiff_t(row), last = first + w;
    SurfaceSpan span{0, w};
    if (frame.normal) {
        span = storeNormals(frame.normal, g, row, w);
    } else {
        for (auto [plane, value] : {std::pair{&g.nx, 0.f}, {&g.ny, 0.f}, {&g.nz, 1.f}, {&g.noSurface, 0.f}, {&g.inverseNormalLength2, 1.f}})
            std::fill(plane->begin() + first, plane->begin() + last, value);
    }
    if (frame.depth)
        storeDepths(frame.depth, g, row, w);
    else
        std::fill(g.depth.begin() + first, g.depth.begin() + last, 1.f);
    if (frame.visibility)
        std::transform(frame.visibility + first, frame.visibility + last, g.visibility.begin() + first, guideValue);
    else
        std::fill(g.visibility.begin() + first, g.visibility.begin() + last, 0.f);
    return span;
}

// The frame's colour of the pixels [first, first + count), taken into the
// linear domain and divided by albedo, with its luminance. Loops without
// branches, so that they vectorise.
TRACER_VECTOR_KERNEL
void storeIrradiance(const FrameView& frame, const LinearDomain& domain, FilterPlanes& f, std::size_t first, int count) {
    const float* __restrict rgba = frame.color + 4 * first;
    float *__restrict r = f.r.data() + first, *__restrict g = f.g.data() + first, *__restrict b = f.b.data() + first,
                      *__restrict l = f.luminance.data() + first;
    for (int x = 0; x < count; ++x)
        r[x] = sanitizedRadiance(rgba[4 * x]), g[x] = sanitizedRadiance(rgba[4 * x + 1]), b[x] = sanitizedRadiance(rgba[4 * x + 2]);
    for (float* channel : {r, g, b}) domain.toLinear(channel, count);
    if (frame.albedo) {
        const float* __restrict albedo = frame.albedo + 3 * first;
        for (int x = 0; x < count; ++x)
            r[x] /= albedoFactor(albedo[3 * x]), g[x] /= albedoFactor(albedo[3 * x + 1]), b[x] /= albedoFactor(albedo[3 * x + 2]);
    }
    for (int x = 0; x < count; ++x) l[x] = luminance(r[x], g[x], b[x]);
}

// The smaller one-sided difference along each axis: a slanted plane keeps its
// true slope, while a depth edge beside the pixel does not inflate it. A
// neighbour without a surface gives no difference; with neither, the slope is
// zero.
inline float axisSlope(float before, float centre, float after) {
    const float a = before >= 0.f ? std::fabs(centre - before) : INFINITY;
    const float b = after >= 0.f ? std::fabs(after - centre) : INFINITY;
    const float slope = std::min(a, b);
    return slope < INFINITY ? slope : 0.f;
}

// The slopes of the pixels [begin, end) of an inner row (one with rows below
// and above, and no pixel on the level's left or right border). One loop
// without branches, so that it vectorises.
TRACER_VECTOR_KERNEL
void innerDepthSlopes(const float* __restrict depth, float* __restrict slope, std::size_t row, int w, int begin, int end) {
    const float* __restrict below = depth + row - std::size_t(w);
    const float* __restrict centre = depth + row;
    const float* __restrict above = depth + row + std::size_t(w);
    for (int x = begin; x < end; ++x) {
        const float s = std::max(axisSlope(centre[x - 1], centre[x], centre[x + 1]), axisSlope(below[x], centre[x], above[x]));
        slope[row + std::size_t(x)] = centre[x] < 0.f ? 0.f : s;
    }
}

}  // namespace

namespace {

// How far around every surface pixel the frame is worked on: more than the
// reach of the full-resolution steps together (outlier thresholds, noise
// windows, the frame's pass: 6 pixels) plus a block of the coarsest level,
// so that the blocks a surface shares with the sky are averaged from the
// sky's own colour.
constexpr int kSurfaceMargin = 16;

// Row y's work region on level 0: its surface span, widened by the margin
// and joined with the spans of the rows within the margin.
void findWorkRegion(DenoiserScratch& scratch, int y) {
    PyramidLevel& level = scratch.levels[0];
    const int w = level.width, h = level.height;
    int begin = w, end = 0;
    for (int q = std::max(y - kSurfaceMargin, 0); q <= std::min(y + kSurfaceMargin, h - 1); ++q) {
        begin = std::min(begin, scratch.surfaceBegin[std::size_t(q)]);
        end = std::max(end, scratch.surfaceEnd[std::size_t(q)]);
    }
    level.rowBegin[std::size_t(y)] = std::max(begin - kSurfaceMargin, 0);
    level.rowEnd[std::size_t(y)] = std::max(std::min(end + kSurfaceMargin, w), level.rowBegin[std::size_t(y)]);
}

// A row's pixels [begin, end); begin < 0 for a row never cleared.
struct RowSpan {
    int begin, end;
    bool operator==(const RowSpan&) const = default;
};

// Coarse row cy's work region on level 1: the coarse pixels over any pixel of
// the fine rows' regions (`fine` answers a fine row's). Outside it level 1
// holds zero (the blocks of level 0's zeros): its passes and its rebuild from
// level 2 would find the noise there invisible and leave it as it is.
template <class FineRegion>
RowSpan coarseWorkRegion(int cy, int coarseWidth, int fineHeight, const FineRegion& fine) {
    int begin = coarseWidth, end = 0;
    for (int y = 2 * cy; y < std::min(2 * cy + 2, fineHeight); ++y) {
        const RowSpan f = fine(y);
        if (f.begin < f.end) begin = std::min(begin, f.begin / 2), end = std::max(end, (f.end + 1) / 2);
    }
    return begin < end ? RowSpan{begin, end} : RowSpan{0, 0};
}

// Sets the pixels of row y of `planes` that lay within `cleared` (the whole
// row for one never cleared) but lie outside `region`: the rest outside it
// already holds the value.
void clearRowOutside(const PyramidLevel& level, int y, RowSpan cleared, RowSpan region,
                     std::initializer_list<std::pair<Plane*, float>> planes) {
    if (cleared.begin < 0) cleared = {0, level.width};
    const std::size_t row = std::size_t(y) * std::size_t(level.width);
    const RowSpan spans[2] = {{cleared.begin, std::min(cleared.end, region.begin)}, {std::max(cleared.begin, region.end), cleared.end}};
    for (const RowSpan& span : spans) {
        if (span.begin >= span.end) continue;
        for (const auto& [p, value] : planes)
            std::fill(p->begin() + std::ptrdiff_t(row) + span.begin, p->begin() + std::ptrdiff_t(row) + span.end, value);
    }
}
void clearRowOutside(const PyramidLevel& level, int y, RowSpan cleared, RowSpan region, std::initializer_list<Plane*> planes) {
    for (Plane* p : planes) clearRowOutside(level, y, cleared, region, {{p, 0.f}});
}

// Every level-0 plane holds zero outside the work regions, so that what a
// step near a region's edge reads there is the same whatever earlier frames
// left (no step writes there); level 1's planes hold there what the blocks
// of those zeros give (colour zero, the guides of the sky). Where a row's
// region changes, only what left the region is cleared: with the camera
// moving, regions shift every frame, and clearing all beyond them took tens
// of megabytes of writes a frame. Level 0's rows [first, end) (first even)
// and level 1's above them, once their regions are known.
void clearOutsideWorkRegions(DenoiserScratch& scratch, int first, int end) {
    PyramidLevel& level = scratch.levels[0];
    PyramidLevel& coarse = scratch.levels[1];
    auto region = [&](int y) { return RowSpan{level.rowBegin[std::size_t(y)], level.rowEnd[std::size_t(y)]}; };
    auto cleared = [&](int y) { return RowSpan{scratch.clearedBegin[std::size_t(y)], scratch.clearedEnd[std::size_t(y)]}; };
    FilterPlanes& ping = level.ping;
    FilterPlanes& pong = level.pong;
    RgbPlanes& excess = scratch.excess;
    for (int y = first; y < end; ++y)
        if (cleared(y) != region(y))
            clearRowOutside(level, y, cleared(y), region(y),
                            {&ping.r, &ping.g, &ping.b, &ping.luminance, &ping.variance, &pong.r, &pong.g, &pong.b,
                             &pong.luminance, &pong.variance, &level.inputVariance, &excess.r, &excess.g, &excess.b});
    // Level 1 outside its regions holds what the blocks of level 0 there
    // (sky, colour zero) give, written here alone: no step writes there.
    GuidePlanes& sky = coarse.guides;
    for (int cy = first / 2; cy < (end + 1) / 2; ++cy) {
        const RowSpan now = coarseWorkRegion(cy, coarse.width, level.height, region);
        coarse.rowBegin[std::size_t(cy)] = now.begin, coarse.rowEnd[std::size_t(cy)] = now.end;
        const bool neverCleared = cleared(2 * cy).begin < 0 || (2 * cy + 1 < level.height && cleared(2 * cy + 1).begin < 0);
        const RowSpan before = neverCleared ? RowSpan{-1, -1} : coarseWorkRegion(cy, coarse.width, level.height, cleared);
        if (before == now) continue;
        clearRowOutside(coarse, cy, before, now,
                        {&coarse.pong.r, &coarse.pong.g, &coarse.pong.b, &coarse.pong.luminance, &coarse.pong.variance,
                         &coarse.ping.r, &coarse.ping.g, &coarse.ping.b, &coarse.ping.luminance, &coarse.ping.variance,
                         &coarse.coarseInput.r, &coarse.coarseInput.g, &coarse.coarseInput.b, &coarse.inputVariance});
        clearRowOutside(coarse, cy, before, now,
                        {{&sky.nx, 0.f}, {&sky.ny, 0.f}, {&sky.nz, 0.f}, {&sky.noSurface, 1.f}, {&sky.inverseNormalLength2, 1.f},
                         {&sky.depth, kNoSurfaceDepth}, {&sky.depthSlope, 0.f}, {&sky.visibility, 0.f}});
    }
    for (int y = first; y < end; ++y) scratch.clearedBegin[std::size_t(y)] = level.rowBegin[std::size_t(y)],
                                      scratch.clearedEnd[std::size_t(y)] = level.rowEnd[std::size_t(y)];
}

}  // namespace

void buildFeatureGuides(const FrameView& frame, const LinearDomain& domain, DenoiserScratch& scratch) {
    const int w = frame.width, h = frame.height;
    PyramidLevel& level = scratch.levels[0];
    PyramidLevel& coarse = scratch.levels[1];
    GuidePlanes& g = level.guides;
    const auto guides = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto [spanBegin, spanEnd] = storeGuides(frame, g, std::size_t(y) * std::size_t(w), w);
            scratch.surfaceBegin[std::size_t(y)] = spanBegin < spanEnd ? spanBegin : w;
            scratch.surfaceEnd[std::size_t(y)] = spanBegin < spanEnd ? spanEnd : 0;
        }
    };
    // A row's region reads the surface spans of the rows within the margin;
    // its slopes the depths of the rows beside it, and level 1's guides the
    // two rows below them, with their slopes.
    const auto colour = [&](int first, int end) {
        for (int y = first; y < end; ++y) findWorkRegion(scratch, y);
        clearOutsideWorkRegions(scratch, first, end);
        for (int y = first; y < end; ++y) {
            const int begin = level.rowBegin[std::size_t(y)];
            storeIrradiance(frame, domain, level.ping, std::size_t(y) * std::size_t(w) + std::size_t(begin),
                            level.rowEnd[std::size_t(y)] - begin);
            computeDepthSlopes(level, y);
        }
        for (int cy = first / 2; cy < (end + 1) / 2; ++cy) downsampleGuidesRow(level, coarse, cy);
    };
    scratch.wavefront.run(h, kBandRows, {RowStep(0, guides), RowStep(kSurfaceMargin, colour)});
}

void computeDepthSlopes(PyramidLevel& level) {
    forEachRow(level.height, [&](int y) { computeDepthSlopes(level, y); });
}

void computeDepthSlopes(PyramidLevel& level, int y) {
    const int w = level.width, h = level.height;
    const float* depth = level.guides.depth.data();
    float* slope = level.guides.depthSlope.data();
    const std::size_t row = std::size_t(y) * std::size_t(w);
    const int begin = level.rowBegin[std::size_t(y)], end = level.rowEnd[std::size_t(y)];
    const bool innerRow = y > 0 && y + 1 < h;
    const int innerBegin = innerRow ? std::max(begin, 1) : end, innerEnd = innerRow ? std::min(end, w - 1) : end;
    if (innerBegin < innerEnd) innerDepthSlopes(depth, slope, row, w, innerBegin, innerEnd);
    auto borderSlope = [&](int x) {
        const std::size_t i = row + std::size_t(x);
        const float left = x > 0 ? depth[i - 1] : kNoSurfaceDepth;
        const float right = x + 1 < w ? depth[i + 1] : kNoSurfaceDepth;
        const float below = y > 0 ? depth[i - std::size_t(w)] : kNoSurfaceDepth;
        const float above = y + 1 < h ? depth[i + std::size_t(w)] : kNoSurfaceDepth;
        slope[i] = depth[i] < 0.f ? 0.f : std::max(axisSlope(left, depth[i], right), axisSlope(below, depth[i], above));
    };
    for (int x = begin; x < std::min(innerBegin, end); ++x) borderSlope(x);
    for (int x = std::max(innerEnd, begin); x < end; ++x) borderSlope(x);
}

}  // namespace tracer::imageops
