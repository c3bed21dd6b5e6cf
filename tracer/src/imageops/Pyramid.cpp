#include "Pyramid.h"

#include "FeatureGuides.h"
#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>

namespace tracer::imageops {
namespace {
// Calls fn(index) for the pixels of the 2 x 2 block under coarse pixel
// (cx, cy) that lie inside the fine level, and answers how many there were.
template <class Fn>
int forBlock(const PyramidLevel& fine, int cx, int cy, const Fn& fn) {
    int count = 0;
    for (int y = 2 * cy; y < std::min(2 * cy + 2, fine.height); ++y)
        for (int x = 2 * cx; x < std::min(2 * cx + 2, fine.width); ++x, ++count)
            fn(std::size_t(y) * std::size_t(fine.width) + std::size_t(x));
    return count;
}

// Coarse guide pixel i from its block's average normal and the sum of its
// surfaces' depths. A block whose pixels face apart (a crease) is stored again
// below for one face alone; a pixel that itself mixes two faces (a shorter
// normal) still matches both, as in the filter.
inline void storeCoarseGuide(GuidePlanes& c, std::size_t i, const float (&n)[4], float depthSum, float surfaces) {
    const float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3];
    c.nx[i] = n[0], c.ny[i] = n[1], c.nz[i] = n[2], c.noSurface[i] = n[3];
    c.inverseNormalLength2[i] = 1.f / std::max(length2, 1e-6f);
    c.depth[i] = surfaces > 0.f ? depthSum / surfaces : kNoSurfaceDepth;
}

// Coarse guide pixels [begin, end) of row cy, each over a whole 2 x 2 block: as
// downsampleGuides below, summed in the same order, in one loop without
// branches, so that it vectorises.
TRACER_VECTOR_KERNEL
void downsampleWholeGuideBlocks(const GuidePlanes& f, int fineWidth, GuidePlanes& c, int coarseWidth, int cy, int begin,
                                int end) {
    const std::size_t low = std::size_t(2 * cy) * std::size_t(fineWidth), high = low + std::size_t(fineWidth);
    const std::size_t coarseRow = std::size_t(cy) * std::size_t(coarseWidth);
    auto blockSum = [&](const Plane& plane, std::size_t x) {
        const float* l = plane.data() + low + 2 * x;
        const float* h = plane.data() + high + 2 * x;
        return l[0] + l[1] + h[0] + h[1];
    };
    const float* depth = f.depth.data();
    // Each iteration writes its own coarse pixel of planes it never reads.
#pragma GCC ivdep
    for (std::size_t x = std::size_t(begin); x < std::size_t(end); ++x) {
        const float n[4] = {blockSum(f.nx, x) / 4.f, blockSum(f.ny, x) / 4.f, blockSum(f.nz, x) / 4.f,
                            blockSum(f.noSurface, x) / 4.f};
        float surfaceDepth = 0.f, surfaces = 0.f;
        for (std::size_t q : {low + 2 * x, low + 2 * x + 1, high + 2 * x, high + 2 * x + 1}) {
            const bool surface = depth[q] >= 0.f;
            surfaceDepth += surface ? depth[q] : 0.f;
            surfaces += surface ? 1.f : 0.f;
        }
        storeCoarseGuide(c, coarseRow + x, n, surfaceDepth, surfaces);
    }
}

inline bool onSurfaceAt(const GuidePlanes& f, std::size_t i, float surfaceDepth) {
    return onSurface(f.depth[i], f.depthSlope[i], surfaceDepth);
}

// Whether pixel i of `a` and pixel j of `b` face alike, weighed as the filter
// weighs normals (a pixel whose normal mixes two faces matches both): at
// least this much.
constexpr float kSameFaceWeight = 0.5f;
inline bool facesAlike(float dot, float inverseLength2A, float inverseLength2B) {
    return normalWeight(dot, inverseLength2A, inverseLength2B) >= kSameFaceWeight;
}
inline bool sameFace(const GuidePlanes& a, std::size_t i, const GuidePlanes& b, std::size_t j) {
    const float dot = a.nx[i] * b.nx[j] + a.ny[i] * b.ny[j] + a.nz[i] * b.nz[j] + a.noSurface[i] * b.noSurface[j];
    return facesAlike(dot, a.inverseNormalLength2[i], b.inverseNormalLength2[j]);
}

// Coarse pixels handled at once by the outline checks below.
constexpr int kOutlineChunk = 64;

// What the pixels of each block in a run of whole 2 x 2 blocks are judged
// against: a surface's depth (negative for none) and the guide of a pixel
// whose facing they must share.
struct BlockReferences {
    float depth[kOutlineChunk];
    float nx[kOutlineChunk], ny[kOutlineChunk], nz[kOutlineChunk], noSurface[kOutlineChunk], inverseLength2[kOutlineChunk];

    // The facing of pixel i of `g` as the reference of block k.
    void setFacing(int k, const GuidePlanes& g, std::size_t i) {
        nx[k] = g.nx[i], ny[k] = g.ny[i], nz[k] = g.nz[i], noSurface[k] = g.noSurface[i];
        inverseLength2[k] = g.inverseNormalLength2[i];
    }
};

// For the coarse pixels [x0, x0 + count) of row cy (whole 2 x 2 blocks), into
// `off`: whether a pixel of the block lies on a surface off the block's
// reference depth, or (with `skyCounts`) shows no surface at all where the
// reference does, or lies on a surface facing otherwise than the reference
// (as sameFace judges). One loop without branches, so that it vectorises:
// outlines and creases are rare, and only the blocks found here are worked on
// pixel by pixel.
TRACER_VECTOR_KERNEL
void findOffSurfaceBlocks(const GuidePlanes& f, int fineWidth, int cy, int x0, int count, bool skyCounts,
                          const BlockReferences& reference, bool* off) {
    const std::size_t low = std::size_t(2 * cy) * std::size_t(fineWidth);
    const float *depth = f.depth.data() + low, *slope = f.depthSlope.data() + low, *nx = f.nx.data() + low,
                *ny = f.ny.data() + low, *nz = f.nz.data() + low, *none = f.noSurface.data() + low,
                *inverseLength2 = f.inverseNormalLength2.data() + low;
    // Each iteration writes its own flag, which no plane shares memory with.
#pragma GCC ivdep
    for (int k = 0; k < count; ++k) {
        const int x = 2 * (x0 + k);
        const float surfaceDepth = reference.depth[k];
        // As onSurfaceAt and sameFace, for the pixel at offset i of the
        // block's first row (int offsets, whose doubling cannot wrap: the
        // vectoriser follows them).
        auto offPixel = [&](int i) {
            const bool surface = depth[i] >= 0.f;
            const float dot = nx[i] * reference.nx[k] + ny[i] * reference.ny[k] + nz[i] * reference.nz[k] +
                              none[i] * reference.noSurface[k];
            return ((!onSurface(depth[i], slope[i], surfaceDepth)) & (surface | skyCounts)) |
                   (surface & !facesAlike(dot, inverseLength2[i], reference.inverseLength2[k]));
        };
        const bool any = offPixel(x) | offPixel(x + 1) | offPixel(fineWidth + x) | offPixel(fineWidth + x + 1);
        off[k] = any & (surfaceDepth >= 0.f);
    }
}

// Calls fn(cx) for the coarse pixels [begin, end) of row cy whose block is
// off its references (findOffSurfaceBlocks; `setReferences(x0, count,
// references)` fills them for each run of blocks); blocks at the level's
// right and bottom borders (not whole) are always called.
template <class SetReferences, class Fn>
void forOffSurfaceBlocks(const PyramidLevel& fine, int begin, int end, int cy, bool skyCounts,
                         const SetReferences& setReferences, const Fn& fn) {
    const int whole = 2 * cy + 1 < fine.height ? fine.width / 2 : 0, wholeEnd = std::min(whole, end);
    BlockReferences references;
    bool off[kOutlineChunk];
    for (int x0 = begin; x0 < wholeEnd; x0 += kOutlineChunk) {
        const int count = std::min(kOutlineChunk, wholeEnd - x0);
        setReferences(x0, count, references);
        findOffSurfaceBlocks(fine.guides, fine.width, cy, x0, count, skyCounts, references, off);
        for (int k = 0; k < count; ++k)
            if (off[k]) fn(x0 + k);
    }
    for (int cx = std::max(whole, begin); cx < end; ++cx) fn(cx);
}

// A block whose pixels lie on surfaces at different depths (an object's
// outline before what lies behind it) stands for the nearest surface alone,
// guides and colour: averaged over both, it matched both in the filter and
// the rebuild, and carried one's light onto the other (the sky or a distant
// floor brightened a box's outline, a red box tinted the white one behind).
// A block across a crease stands likewise for one face, the one most of its
// pixels show (on a tie, its first pixel's): averaged, it matched both faces
// and carried a box's lit top onto its shaded side along every edge.
void keepFrontSurfaceGuides(const PyramidLevel& fine, GuidePlanes& c, int coarseWidth, int cy, int begin, int end) {
    const GuidePlanes& f = fine.guides;
    auto front = [&](int cx) {
        float nearest = INFINITY;
        forBlock(fine, cx, cy, [&](std::size_t i) { nearest = f.depth[i] >= 0.f ? std::min(nearest, f.depth[i]) : nearest; });
        return nearest;
    };
    // Each block against its nearest surface and its first pixel's facing:
    // every pixel of a block that faces one way matches the first.
    auto setReferences = [&](int x0, int count, BlockReferences& references) {
        const std::size_t low = std::size_t(2 * cy) * std::size_t(fine.width);
        const float* depth = f.depth.data() + low;
        const int next = fine.width;  // the block's second row
        for (int k = 0; k < count; ++k) {
            const int x = 2 * (x0 + k);
            // Spelled out: a loop over the four pixels kept this one scalar.
            float n = INFINITY;
            auto nearer = [&](float d) { n = d >= 0.f ? std::min(n, d) : n; };
            nearer(depth[x]), nearer(depth[x + 1]), nearer(depth[next + x]), nearer(depth[next + x + 1]);
            references.depth[k] = n < INFINITY ? n : -1.f;
        }
        for (int k = 0; k < count; ++k) references.setFacing(k, f, low + 2 * std::size_t(x0 + k));
    };
    forOffSurfaceBlocks(fine, begin, end, cy, false, setReferences, [&](int cx) {
        const float nearest = front(cx);
        if (!(nearest < INFINITY)) return;
        // Of the front surface's pixels, the face most of them show.
        std::size_t face = 0;
        int most = 0;
        forBlock(fine, cx, cy, [&](std::size_t i) {
            int alike = 0;
            forBlock(fine, cx, cy, [&](std::size_t j) { alike += onSurfaceAt(f, j, nearest) && sameFace(f, i, f, j); });
            if (onSurfaceAt(f, i, nearest) && alike > most) face = i, most = alike;
        });
        bool leftOut = false;  // a surface behind, or another face
        float n[4] = {0.f, 0.f, 0.f, 0.f}, depth = 0.f;
        int onFront = 0;
        forBlock(fine, cx, cy, [&](std::size_t i) {
            if (!onSurfaceAt(f, i, nearest) || !sameFace(f, i, f, face)) {
                leftOut |= f.depth[i] >= 0.f;
                return;
            }
            n[0] += f.nx[i], n[1] += f.ny[i], n[2] += f.nz[i], depth += f.depth[i], ++onFront;
        });
        if (!leftOut) return;
        for (float& v : n) v /= float(onFront);
        storeCoarseGuide(c, std::size_t(cy) * std::size_t(coarseWidth) + std::size_t(cx), n, depth, float(onFront));
    });
}

}  // namespace

namespace {

// Coarse pixels [begin, end) of row cy of the visibility guide over whole
// 2 x 2 blocks: their means, summed in forBlock's order, in a loop that
// vectorises.
TRACER_VECTOR_KERNEL
void downsampleWholeVisibilityBlocks(const float* __restrict fine, int fineWidth, float* __restrict coarse, int cy, int begin,
                                     int end) {
    const float* __restrict low = fine + std::size_t(2 * cy) * std::size_t(fineWidth);
    const float* __restrict high = low + fineWidth;
    for (int cx = begin; cx < end; ++cx)
        coarse[cx] = ((((0.f + low[2 * cx]) + low[2 * cx + 1]) + high[2 * cx]) + high[2 * cx + 1]) / 4.f;
}

// Coarse pixels [begin, end) of row cy of the visibility guide: the mean of each 2 x 2 block.
void downsampleVisibility(const PyramidLevel& fine, GuidePlanes& c, int coarseWidth, int cy, int begin, int end) {
    const float* v = fine.guides.visibility.data();
    const int whole = std::clamp(2 * cy + 1 < fine.height ? fine.width / 2 : 0, begin, end);
    downsampleWholeVisibilityBlocks(v, fine.width, c.visibility.data() + std::size_t(cy) * std::size_t(coarseWidth), cy, begin,
                                    whole);
    for (int cx = whole; cx < end; ++cx) {
        float sum = 0.f;
        const int count = forBlock(fine, cx, cy, [&](std::size_t i) { sum += v[i]; });
        c.visibility[std::size_t(cy) * std::size_t(coarseWidth) + std::size_t(cx)] = sum / float(count);
    }
}

// downsampleGuides without the coarse level's slopes. With `fineSlopes` (the
// fine level itself), the slopes of each block's rows are computed first, in
// the same loop: the outline checks read them, and they read only depths an
// earlier loop wrote.
void downsampleGuideRows(const PyramidLevel& fine, PyramidLevel* fineSlopes, PyramidLevel& coarse) {
    forEachRow(coarse.height, [&](int cy) {
        if (fineSlopes)
            for (int y = 2 * cy; y < std::min(2 * cy + 2, fine.height); ++y) computeDepthSlopes(*fineSlopes, y);
        downsampleGuidesRow(fine, coarse, cy);
    });
}

}  // namespace

void downsampleGuidesRow(const PyramidLevel& fine, PyramidLevel& coarse, int cy) {
    const GuidePlanes& f = fine.guides;
    GuidePlanes& c = coarse.guides;
    // Within the row's work region: outside it the level holds the sky's
    // guides (see clearOutsideWorkRegions).
    const int begin = coarse.rowBegin[std::size_t(cy)], end = coarse.rowEnd[std::size_t(cy)];
    const int whole = 2 * cy + 1 < fine.height ? fine.width / 2 : 0;
    downsampleWholeGuideBlocks(f, fine.width, c, coarse.width, cy, begin, std::min(whole, end));
    downsampleVisibility(fine, c, coarse.width, cy, begin, end);
    for (int cx = std::max(whole, begin); cx < end; ++cx) {
        float n[4] = {0.f, 0.f, 0.f, 0.f}, depth = 0.f;
        int surfaces = 0;
        const int count = forBlock(fine, cx, cy, [&](std::size_t i) {
            n[0] += f.nx[i], n[1] += f.ny[i], n[2] += f.nz[i], n[3] += f.noSurface[i];
            if (f.depth[i] >= 0.f) depth += f.depth[i], ++surfaces;
        });
        for (float& v : n) v /= float(count);
        storeCoarseGuide(c, std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx), n, depth, float(surfaces));
    }
    keepFrontSurfaceGuides(fine, c, coarse.width, cy, begin, end);
}

void downsampleGuides(const PyramidLevel& fine, PyramidLevel& coarse) {
    downsampleGuideRows(fine, nullptr, coarse);
    computeDepthSlopes(coarse);
}

void downsampleCoarseGuides(std::array<PyramidLevel, kPyramidLevels>& levels) {
    for (int k = 2; k < kPyramidLevels; ++k)
        downsampleGuideRows(levels[std::size_t(k - 1)], &levels[std::size_t(k - 1)], levels[std::size_t(k)]);
    computeDepthSlopes(levels.back());
}

namespace {

// Coarse pixels [begin, end) of row cy, each over a whole 2 x 2 block: one loop
// without bounds tests, so that it vectorises.
TRACER_VECTOR_KERNEL
void downsampleWholeBlocks(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse, int cy, int begin,
                           int end) {
    const std::size_t lowRow = std::size_t(2 * cy) * std::size_t(fine.width), highRow = lowRow + std::size_t(fine.width);
    const std::size_t coarseRow = std::size_t(cy) * std::size_t(coarse.width);
    auto blockMean = [&](const Plane& plane, std::size_t x) {
        const float* low = plane.data() + lowRow + 2 * x;
        const float* high = plane.data() + highRow + 2 * x;
        return 0.25f * (low[0] + low[1] + high[0] + high[1]);
    };
    FilterPlanes& out = coarse.ping;
    // Each iteration writes its own coarse pixel of planes it never reads.
#pragma GCC ivdep
    for (std::size_t x = std::size_t(begin); x < std::size_t(end); ++x) {
        const std::size_t i = coarseRow + x;
        out.r[i] = coarse.coarseInput.r[i] = blockMean(in.r, x);
        out.g[i] = coarse.coarseInput.g[i] = blockMean(in.g, x);
        out.b[i] = coarse.coarseInput.b[i] = blockMean(in.b, x);
        out.luminance[i] = luminance(out.r[i], out.g[i], out.b[i]);
        // The mean of four pixels of independent noise.
        out.variance[i] = coarse.inputVariance[i] = 0.25f * blockMean(fine.inputVariance, x);
    }
}

// Coarse pixel c (input and first planes) as the mean of `count` fine pixels
// whose colours and variances add up to the sums given; their noise is
// independent.
void storeBlockMean(PyramidLevel& coarse, std::size_t c, float r, float g, float b, float variance, int count) {
    FilterPlanes& out = coarse.ping;
    const float share = 1.f / float(count);
    out.r[c] = coarse.coarseInput.r[c] = r * share;
    out.g[c] = coarse.coarseInput.g[c] = g * share;
    out.b[c] = coarse.coarseInput.b[c] = b * share;
    out.luminance[c] = luminance(out.r[c], out.g[c], out.b[c]);
    out.variance[c] = coarse.inputVariance[c] = variance * share * share;
}

// The colour of a coarse pixel on a surface from the pixels of its block on
// that surface alone, where some are not (see keepFrontSurfaceGuides).
void keepSurfaceColours(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse, int cy) {
    const std::size_t coarseRow = std::size_t(cy) * std::size_t(coarse.width);
    const float* coarseDepth = coarse.guides.depth.data() + coarseRow;
    const auto facing = [&](int cx, std::size_t i) { return sameFace(fine.guides, i, coarse.guides, coarseRow + std::size_t(cx)); };
    // Each block against its coarse pixel's surface and facing.
    auto setReferences = [&](int x0, int count, BlockReferences& references) {
        for (int k = 0; k < count; ++k) {
            references.depth[k] = coarseDepth[x0 + k];
            references.setFacing(k, coarse.guides, coarseRow + std::size_t(x0 + k));
        }
    };
    forOffSurfaceBlocks(fine, coarse.rowBegin[std::size_t(cy)], coarse.rowEnd[std::size_t(cy)], cy, true, setReferences,
                        [&](int cx) {
        const std::size_t c = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
        const float surfaceDepth = coarseDepth[cx];
        if (surfaceDepth < 0.f) return;
        float r = 0.f, g = 0.f, b = 0.f, variance = 0.f;
        int on = 0;
        const int count = forBlock(fine, cx, cy, [&](std::size_t i) {
            if (!onSurfaceAt(fine.guides, i, surfaceDepth) || !facing(cx, i)) return;
            r += in.r[i], g += in.g[i], b += in.b[i], variance += fine.inputVariance[i], ++on;
        });
        if (on != count && on != 0) storeBlockMean(coarse, c, r, g, b, variance, on);
    });
}

}  // namespace

void downsampleColour(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse) {
    forEachRow(coarse.height, [&](int cy) { downsampleColourRow(fine, in, coarse, cy); });
}

void downsampleColourRow(const PyramidLevel& fine, const FilterPlanes& in, PyramidLevel& coarse, int cy) {
    // Within the row's work region: outside it the level holds zero (see
    // clearOutsideWorkRegions).
    const int begin = coarse.rowBegin[std::size_t(cy)], end = coarse.rowEnd[std::size_t(cy)];
    const int whole = 2 * cy + 1 < fine.height ? fine.width / 2 : 0;
    downsampleWholeBlocks(fine, in, coarse, cy, begin, std::min(whole, end));
    for (int cx = std::max(whole, begin); cx < end; ++cx) {
        float r = 0.f, g = 0.f, b = 0.f, variance = 0.f;
        const int count = forBlock(fine, cx, cy, [&](std::size_t i) {
            r += in.r[i], g += in.g[i], b += in.b[i], variance += fine.inputVariance[i];
        });
        storeBlockMean(coarse, std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx), r, g, b, variance, count);
    }
    keepSurfaceColours(fine, in, coarse, cy);
}

}  // namespace tracer::imageops
