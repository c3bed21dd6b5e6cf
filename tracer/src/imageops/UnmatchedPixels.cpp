#include "UnmatchedPixels.h"

#include "GuideWeights.h"
#include "VectorKernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tracer::imageops {
namespace {

// How far a line reaches either side of the pixel, and how far at least it
// must reach on its surface either side to count as running along an edge.
// Shorter lines left the dashes; a window across the edge (5 x 5 to 9 x 9)
// blurred the contact shadows along the exterior's boxes into the ground
// (-0.5 dB per pixel).
constexpr int kLineReach = kUnmatchedPixelsReach;
constexpr int kMinLineReach = 3;

// Pixels along the line weigh exp(-d^2 / (2 * 3^2)) at d pixels: the line's
// far ends follow a gradual change along the edge less than its middle does.
constexpr float kLineSpatial = 1.f / (2.f * 3.f * 3.f);

// Luminance differing from the pixel's by one standard deviation of the noise
// the frame's pass left in it keeps weight exp(-1 / kLineRangeVariance). Wider
// tolerances took the darkening along the exterior's box edges with them
// (its bias after 8 x 8 -0.06 to -0.18 dB at 1 to 8 times this).
constexpr float kLineRangeVariance = 0.5f;
// On the first coarse level, four times as wide: the variance its passes
// leave is below the noise a pixel over the edge still holds (at the frame's
// tolerance its dashes in the application's sample room stayed; at 16 times
// it, the darkening along the exterior's box edges went with them).
constexpr float kCoarseLineRangeVariance = 2.f;

// The four line directions: along rows, columns and both diagonals, in pairs
// of perpendicular ones (d and d ^ 1).
constexpr int kDirections[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

std::size_t pixelIndex(const PyramidLevel& level, int x, int y) { return std::size_t(y) * std::size_t(level.width) + std::size_t(x); }
int step(int direction, int side, int axis) { return side ? -kDirections[direction][axis] : kDirections[direction][axis]; }

// Whether pixel q, `distance` pixels from p, lies off p's surface (depth and
// normal, as the rebuild tells surfaces apart); the guides' planes are
// handed over as pointers (int offsets), so that a loop around it vectorises.
struct GuideRows {
    const float *nx, *ny, *nz, *noSurface, *inverseNormalLength2, *depth, *depthSlope;
    explicit GuideRows(const GuidePlanes& g, std::size_t offset = 0)
        : nx(g.nx.data() + offset), ny(g.ny.data() + offset), nz(g.nz.data() + offset), noSurface(g.noSurface.data() + offset),
          inverseNormalLength2(g.inverseNormalLength2.data() + offset), depth(g.depth.data() + offset),
          depthSlope(g.depthSlope.data() + offset) {}

    bool offSurface(int p, int q, float distance) const {
        const float facing = normalWeight(nx[p] * nx[q] + ny[p] * ny[q] + nz[p] * nz[q] + noSurface[p] * noSurface[q],
                                          inverseNormalLength2[p], inverseNormalLength2[q]);
        const float depthPenalty = std::fabs(depth[q] - depth[p]) * inverseDepthTolerance(depth[p], depthSlope[p], distance);
        return facing * expNegative(depthPenalty) < 0.5f;
    }
};

// How many pixels from (x, y) toward one side of a direction lie on its
// surface (GuideRows::offSurface), up to `limit`.
int reachOnSurface(const PyramidLevel& level, int x, int y, int direction, int side, int limit) {
    const GuideRows g(level.guides, pixelIndex(level, x, y));  // offsets from (x, y)
    int n = 0;
    for (; n < limit; ++n) {
        const int dx = step(direction, side, 0) * (n + 1), dy = step(direction, side, 1) * (n + 1);
        if (x + dx < 0 || y + dy < 0 || x + dx >= level.width || y + dy >= level.height) break;
        if (g.offSurface(0, dy * level.width + dx, float(n + 1))) break;
    }
    return n;
}

// Whether the frame's 2 x 2 block under the coarse pixel (cx, cy) holds
// pixels of two surfaces.
bool blockSpansEdge(const PyramidLevel& frame, int cx, int cy) {
    const int x = 2 * cx, y = 2 * cy;
    const bool wide = x + 1 < frame.width, tall = y + 1 < frame.height;
    const auto splits = [&](int px, int py, int direction, int side) { return reachOnSurface(frame, px, py, direction, side, 1) == 0; };
    return (wide && splits(x, y, 0, 0)) || (tall && splits(x, y, 1, 0)) ||
           (wide && tall && (splits(x + 1, y + 1, 0, 1) || splits(x + 1, y + 1, 1, 1)));
}

// blockSpansEdge for the coarse pixels [x0, x0 + count) of row cy, each over
// a whole block, into `spans` (1 or 0): one loop without branches, so that it
// vectorises (few blocks span an edge). Flags as wide as the floats: with
// bytes it took 32 blocks a step and spilled its registers (2.5 times the
// instructions).
TRACER_VECTOR_KERNEL
void findEdgeBlocks(const GuidePlanes& frameGuides, int frameWidth, int cy, int x0, int count, int* spans) {
    const GuideRows g(frameGuides, std::size_t(2 * cy) * std::size_t(frameWidth));
    for (int k = 0; k < count; ++k) {
        const int low = 2 * (x0 + k), high = low + frameWidth;
        spans[k] = g.offSurface(low, low + 1, 1.f) | g.offSurface(low, high, 1.f) | g.offSurface(high + 1, high, 1.f) |
                   g.offSurface(high + 1, low + 1, 1.f);
    }
}

// Filters pixel (x, y) along an edge of its surface.
class EdgeLineFilter {
public:
    // Only pixels within `edgeDistance` pixels of the edge (across it) are
    // filtered; from kLineReach on, a pixel lies inside its surface. Taps
    // whose luminance differs from the pixel's by the square root of
    // rangeVariance times its variance keep exp(-1) of their weight.
    EdgeLineFilter(const PyramidLevel& frame, const FilterPlanes& rebuilt, int edgeDistance, float rangeVariance)
        : frame_(frame), rebuilt_(rebuilt), edgeDistance_(edgeDistance), rangeVariance_(rangeVariance) {}

    // The pixel's colour averaged along the line of its own surface that runs
    // beside the edge, into `out`; false where no such line runs through it
    // (inside a surface, at a corner, on a face too narrow for the line).
    bool operator()(int x, int y, float out[3]) const {
        // Along the edge: of a perpendicular pair of directions (the axes
        // first, then the diagonals), the one that reaches furthest on its
        // surface on both sides alike (a line reaching further on one side
        // would lean into the shading of a face that nears the edge at a
        // slant), the other one reaching the other surface.
        int along = -1, length = 0;
        for (int pair = 0; pair < 4 && along < 0; pair += 2) {
            const int first = symmetricReach(x, y, pair), second = symmetricReach(x, y, pair + 1);
            const int d = second > first ? pair + 1 : pair;
            length = std::max(first, second);
            if (length >= kMinLineReach && std::min(first, second) <= edgeDistance_) along = d;
        }
        if (along < 0) return false;

        const GuidePlanes& g = frame_.guides;
        const std::size_t p = index(x, y);
        const float vp = g.visibility[p], spreadP = visibilitySpread(vp), noise = frame_.visibilityNoise;
        const float inverseRange = 1.f / (rangeVariance_ * rebuilt_.variance[p] + 1e-30f);
        float sum[3] = {rebuilt_.r[p], rebuilt_.g[p], rebuilt_.b[p]}, weightSum = 1.f;
        for (int side = 0; side < 2; ++side)
            for (int n = 1; n <= length; ++n) {
                const std::size_t q = index(x + step(along, side, 0) * n, y + step(along, side, 1) * n);
                const float dl = rebuilt_.luminance[q] - rebuilt_.luminance[p];
                const float weight = expNegative(visibilityPenalty(vp, spreadP, noise, g.visibility[q], noise) +
                                                 dl * dl * inverseRange + float(n * n) * kLineSpatial);
                sum[0] += weight * rebuilt_.r[q], sum[1] += weight * rebuilt_.g[q], sum[2] += weight * rebuilt_.b[q];
                weightSum += weight;
            }
        for (int c = 0; c < 3; ++c) out[c] = sum[c] / weightSum;
        return true;
    }

private:
    std::size_t index(int x, int y) const { return pixelIndex(frame_, x, y); }

    // How far the line through (x, y) in a direction stays on its surface on
    // both sides, up to kLineReach.
    int symmetricReach(int x, int y, int direction) const {
        const int one = reachOnSurface(frame_, x, y, direction, 0, kLineReach);
        return reachOnSurface(frame_, x, y, direction, 1, one);
    }

    const PyramidLevel& frame_;
    const FilterPlanes& rebuilt_;
    int edgeDistance_;
    float rangeVariance_;
};

// Coarse pixels whose blocks are tested at once (findEdgeBlocks).
constexpr int kEdgeBlockChunk = 64;

// Pixels tested at once for a share to filter: an AVX2 vector of them.
constexpr int kSkipGroup = 8;

// Whether any of kSkipGroup shares is above zero (they are never negative),
// in a loop that vectorises: the bits of a non-negative float are zero only
// for zero.
bool anyShare(const float* share) {
    std::uint32_t bits = 0;
    for (int k = 0; k < kSkipGroup; ++k) bits |= std::bit_cast<std::uint32_t>(share[k]);
    return bits != 0;
}

}  // namespace

void filterCoarseEdgePixels(const PyramidLevel& frame, const PyramidLevel& level, const FilterPlanes& in, FilterPlanes& out, int first,
                            int last) {
    // Beside the edge alone (pixels whose blocks end at it keep their
    // four samples' noise).
    const EdgeLineFilter filter(level, in, 0, kCoarseLineRangeVariance);
    const std::size_t width = std::size_t(level.width);
    for (int y = first; y < std::min(last, level.height); ++y) {
        const std::size_t row = std::size_t(y) * width;
        for (const auto& [from, to] : {std::pair{&in.r, &out.r}, {&in.g, &out.g}, {&in.b, &out.b}, {&in.luminance, &out.luminance}})
            std::copy_n(from->data() + row, width, to->data() + row);
        const float* noSurface = level.guides.noSurface.data() + row;
        const auto filterPixel = [&](int x) {
            float line[3];
            if (noSurface[x] != 0.f || !filter(x, y, line)) return;
            const std::size_t p = row + std::size_t(x);
            out.r[p] = line[0], out.g[p] = line[1], out.b[p] = line[2];
            out.luminance[p] = luminance(line[0], line[1], line[2]);
        };
        // Blocks found a chunk at a time; those at the frame's right and
        // bottom borders (not whole) one by one.
        const int begin = level.rowBegin[std::size_t(y)], end = level.rowEnd[std::size_t(y)];
        const int whole = std::clamp(2 * y + 1 < frame.height ? frame.width / 2 : 0, begin, end);
        int spans[kEdgeBlockChunk];
        for (int x0 = begin; x0 < whole; x0 += kEdgeBlockChunk) {
            const int count = std::min(kEdgeBlockChunk, whole - x0);
            findEdgeBlocks(frame.guides, frame.width, y, x0, count, spans);
            for (int k = 0; k < count; ++k)
                if (spans[k]) filterPixel(x0 + k);
        }
        for (int x = whole; x < end; ++x)
            if (blockSpansEdge(frame, x, y)) filterPixel(x);
    }
}

void filterUnmatchedPixels(const PyramidLevel& frame, const FilterPlanes& rebuilt, const Plane& unmatched,
                           RgbPlanes& patched, int first, int last, const RowRunFn& rowFn) {
    const EdgeLineFilter filter(frame, rebuilt, kLineReach - 1, kLineRangeVariance);
    for (int y = first; y < last; ++y) {
        const int begin = frame.rowBegin[std::size_t(y)], end = frame.rowEnd[std::size_t(y)];
        rowFn(y, rebuilt, begin, end);
        const std::size_t row = std::size_t(y) * std::size_t(frame.width);
        const float* share = unmatched.data() + row;
        const float* noSurface = frame.guides.noSurface.data() + row;
        // Runs of pixels that changed, each handed over once it ends.
        int run = begin;
        for (int x = begin; x <= end; ++x) {
            // Most pixels lie inside their surface: whole groups of them are skipped at once.
            if (x == run && x + kSkipGroup <= end && !anyShare(share + x)) {
                x += kSkipGroup - 1, run = x + 1;
                continue;
            }
            bool changed = false;
            if (x < end && share[x] > 0.f && noSurface[x] == 0.f) {
                float line[3];
                changed = filter(x, y, line);
                if (changed) {
                    const std::size_t p = row + std::size_t(x);
                    const float s = share[x];
                    patched.r[p] = rebuilt.r[p] + s * (line[0] - rebuilt.r[p]);
                    patched.g[p] = rebuilt.g[p] + s * (line[1] - rebuilt.g[p]);
                    patched.b[p] = rebuilt.b[p] + s * (line[2] - rebuilt.b[p]);
                }
            }
            if (!changed) {
                if (x > run) rowFn(y, patched, run, x);
                run = x + 1;
            }
        }
    }
}

}  // namespace tracer::imageops
