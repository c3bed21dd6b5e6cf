#include "LoneSkySamples.h"

#include "GuideWeights.h"
#include "NoiseVariance.h"
#include "OutlineCoverage.h"
#include "ParallelRows.h"
#include "VectorKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace tracer::imageops {
namespace {

// A pixel whose brighter half of the passes exceeds its dimmer half this many
// times saw its light in one half only: one or two lucky samples (two agreeing
// halves of a light's outline stay well below it).
constexpr float kLoneHalfRatio = 5.f;

// Of the pixels around a light, only those whose brighter neighbour along an
// axis covers less than this share of the light lie so far out that a lucky
// sample brings them many times their share. The widest pixel filter is a
// Gaussian of half a pixel: such a neighbour lies beyond 0.52 pixels of the
// light's outline, the pixel (at least 0.71 pixels farther along the
// outline's normal) beyond 1.22, where the filter sees under 0.7% of the light:
// under half a sample in 64. Nearer pixels' coverage noise is the outline's
// own anti-aliasing: which of them caught one sample too many, no neighbour
// can tell.
constexpr float kOuterCoverage = 0.15f;

// The 5 x 5 window the light is spread over, a B-spline on each axis; the
// light around a pixel is looked for in the same window.
constexpr int kRadius = 2;
constexpr int kSide = 2 * kRadius + 1;
constexpr std::array<float, kSide> kKernel = {1.f / 16, 4.f / 16, 6.f / 16, 4.f / 16, 1.f / 16};

float measuredLuminance(const FrameView& frame, std::size_t pixel) {
    const float* rgba = frame.linearColor + 4 * pixel;
    const float level = luminance(rgba[0], rgba[1], rgba[2]);
    return std::isfinite(level) ? std::max(level, 0.f) : 0.f;
}

// The mean of the passes outside the subset.
std::array<float, 3> otherHalf(const FrameView& frame, std::size_t pixel) {
    const float n = float(frame.sampleCount), m = float(frame.subsetSampleCount);
    std::array<float, 3> other{};
    for (std::size_t c = 0; c < 3; ++c)
        other[c] = (n * frame.linearColor[4 * pixel + c] - m * frame.subsetColor[4 * pixel + c]) / (n - m);
    return other;
}

// The light around pixel (x, y): the brightest pixel without a surface in
// its window (the pixel left out), and the brightest and darkest of its axis
// neighbours.
struct OutlineNeighbourhood {
    float light = 0.f, nearest = 0.f, darkest = std::numeric_limits<float>::infinity();
    std::size_t darkestPixel = 0;
};

OutlineNeighbourhood outlineNeighbourhood(const FrameView& frame, const Plane& noSurface, int x, int y) {
    const int w = frame.width, h = frame.height;
    auto at = [&](int qx, int qy) { return std::size_t(qy) * std::size_t(w) + std::size_t(qx); };
    OutlineNeighbourhood n;
    for (int qy = std::max(y - kRadius, 0); qy <= std::min(y + kRadius, h - 1); ++qy)
        for (int qx = std::max(x - kRadius, 0); qx <= std::min(x + kRadius, w - 1); ++qx)
            if ((qx != x || qy != y) && noSurface[at(qx, qy)] != 0.f) n.light = std::max(n.light, measuredLuminance(frame, at(qx, qy)));
    for (auto [qx, qy] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
        if (qx >= 0 && qx < w && qy >= 0 && qy < h) {
            const float level = measuredLuminance(frame, at(qx, qy));
            n.nearest = std::max(n.nearest, level);
            if (level < n.darkest) n.darkest = level, n.darkestPixel = at(qx, qy);
        }
    return n;
}

// Whether the pixel lies beyond the outline's anti-aliasing of the light
// around it, seeing `sky` of its own: its brightest axis neighbour covers
// less than kOuterCoverage of the brightest pixel in its window (a light
// must be there, brighter than the sky).
bool beyondOutline(const OutlineNeighbourhood& n, float sky) {
    return n.light > sky && n.nearest - sky < kOuterCoverage * (n.light - sky);
}

// The coverage of an outline's middle: the light's edge runs through the pixel.
constexpr float kOutlineMiddle = 0.5f;

// Pixels per call of the candidate scan, whose flags stay on the stack.
constexpr int kScanChunk = 64;

// A lone sample's pixel, its halves kLoneHalfRatio apart, is at least three
// times its dimmer half, the sky it sees; beyond a light's outline its
// darkest axis neighbour sees about that sky. The scan looks further only
// at pixels brighter than this many times their darkest axis neighbour.
constexpr float kCandidateRatio = 2.f;

// The luminance of `count` pixels of an RGBA row, in a loop that vectorises.
TRACER_VECTOR_KERNEL
void rowLuminance(const float* __restrict rgba, int count, float* __restrict level) {
    for (int x = 0; x < count; ++x) level[x] = luminance(rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2]);
}

// The luminance of the mean of all passes over a chunk of columns (and one
// more either side) of the rows a scan down the chunk reaches: each row's is
// taken once, kept while the rows below and above it are scanned.
class ChunkLuminance {
public:
    ChunkLuminance(const FrameView& frame, int x0, int count) : frame_(frame), x0_(x0), count_(count) {}

    // Row y's: element k + 1 for pixel x0 + k.
    const float* row(int y) {
        const std::size_t slot = std::size_t(y % 3);
        if (rows_[slot] != y) {
            const std::size_t first = std::size_t(y) * std::size_t(frame_.width) + std::size_t(x0_ - 1);
            rowLuminance(frame_.linearColor + 4 * first, count_ + 2, levels_[slot]);
            rows_[slot] = y;
        }
        return levels_[slot];
    }

private:
    const FrameView& frame_;
    int x0_, count_;
    int rows_[3] = {-1, -1, -1};
    float levels_[3][kScanChunk + 2];
};

// Flags the `count` pixels (at most kScanChunk) of an inner row's chunk that
// show no surface and are brighter than kCandidateRatio times their darkest
// axis neighbour, from the luminance of the mean of all passes of the rows
// below, at and above (element k + 1 for pixel k, as ChunkLuminance keeps
// them; the subset's mean is read for the few flagged); answers how many it
// flagged. One loop without branches, so that it vectorises: the scan reads
// every pixel of the sky.
TRACER_VECTOR_KERNEL
int flagCandidates(const float* __restrict below, const float* __restrict centre, const float* __restrict above,
                   const float* __restrict none, int count, bool* __restrict flagged) {
    int flags = 0;
    for (int k = 0; k < count; ++k) {
        const float darkest = smaller(smaller(centre[k], centre[k + 2]), smaller(below[k + 1], above[k + 1]));
        // NaN: not flagged.
        const bool flag = (none[k] != 0.f) & (centre[k + 1] > kCandidateRatio * larger(darkest, 0.f));
        flagged[k] = flag;
        flags += flag;
    }
    return flags;
}

// The light pixel (x, y) (without a surface) saw in one half of the passes
// only, per channel its mean less the dimmer half's, where the halves
// disagree by more than kLoneHalfRatio and the pixel lies beyond the outline
// of the light around it.
bool loneLight(const FrameView& frame, const OutlineNeighbourhood& n, std::size_t pixel, LoneSkySample& out) {
    const float* all = frame.linearColor + 4 * pixel;
    const float* subset = frame.subsetColor + 4 * pixel;
    const std::array<float, 3> other = otherHalf(frame, pixel);
    const float subsetLevel = luminance(subset[0], subset[1], subset[2]);
    const float otherLevel = luminance(other[0], other[1], other[2]);
    const float dim = std::max(std::min(subsetLevel, otherLevel), 0.f), bright = std::max(subsetLevel, otherLevel);
    if (!(bright > kLoneHalfRatio * dim) || !std::isfinite(bright) || !beyondOutline(n, dim)) return false;
    const float* dimHalf = subsetLevel < otherLevel ? subset : other.data();
    out.pixel = pixel;
    for (std::size_t c = 0; c < 3; ++c) {
        out.light[c] = std::max(all[c] - dimHalf[c], 0.f);
        out.kept[c] = all[c] - out.light[c];
    }
    return true;
}

// The light pixel (x, y) holds beyond what the pixel filter lets reach one
// axis step past its brightest axis neighbour (OutlineCoverage.h), where that
// excess may be the pixel's count noise: a couple of samples whose halves
// agree by chance, which no test of the halves can tell from a share. Its
// coverage and its neighbour's are measured between the sky (its darkest
// axis neighbour) and the light in its window, and only past the outline's
// middle (the neighbour covered under half): nearer the light its own shading
// (a sphere light's darker limb) and the neighbour's noise, which an almost
// full coverage turns into a wide swing of the bound, would decide. The
// pixel keeps the sky and the bound's share of its light.
bool lightBeyondFilterReach(const FrameView& frame, const OutlineNeighbourhood& n, std::size_t pixel, LoneSkySample& out) {
    const float sky = std::max(n.darkest, 0.f), span = n.light - sky;
    if (!(span > 0.f) || !std::isfinite(span)) return false;
    const float coverage = (measuredLuminance(frame, pixel) - sky) / span;
    const float neighbourCoverage = (n.nearest - sky) / span;
    if (!(neighbourCoverage < kOutlineMiddle)) return false;
    const float bound = coverageOneStepOut(neighbourCoverage);
    const float samples = float(frame.sampleCount);
    if (!(coverage > bound) || !withinCountNoise(coverage * samples, bound * samples)) return false;
    const float keptShare = bound / coverage;
    const float *all = frame.linearColor + 4 * pixel, *skyColour = frame.linearColor + 4 * n.darkestPixel;
    out.pixel = pixel;
    for (std::size_t c = 0; c < 3; ++c) {
        out.light[c] = std::max((1.f - keptShare) * (all[c] - std::max(skyColour[c], 0.f)), 0.f);
        out.kept[c] = all[c] - out.light[c];
    }
    return true;
}

// The light pixel (x, y) (without a surface) gives back: a lone sample's, or
// what lies beyond the pixel filter's reach.
bool excessLight(const FrameView& frame, const Plane& noSurface, int x, int y, LoneSkySample& out) {
    const std::size_t pixel = std::size_t(y) * std::size_t(frame.width) + std::size_t(x);
    const OutlineNeighbourhood n = outlineNeighbourhood(frame, noSurface, x, y);
    return loneLight(frame, n, pixel, out) || lightBeyondFilterReach(frame, n, pixel, out);
}

// Adds `delta` (linear) to the pixel's colour in the frame's domain, keeping
// each channel at least `floor`.
void addLinear(FrameView& frame, const LinearDomain& domain, std::size_t pixel, const std::array<float, 3>& delta,
               const std::array<float, 3>& floor) {
    float* rgba = frame.color + 4 * pixel;
    for (std::size_t c = 0; c < 3; ++c)
        rgba[c] = domain.toDisplay(std::max(domain.toLinear(rgba[c]) + delta[c], floor[c]));
}

// Each pixel's level as the frame buffer measured it; for a pixel that gives
// away a lone sample's light, what it keeps (it is no home for that light).
float measuredLevel(const FrameView& frame, const std::vector<LoneSkySample>& samples, std::size_t pixel) {
    const auto lone = std::lower_bound(samples.begin(), samples.end(), pixel,
                                       [](const LoneSkySample& s, std::size_t p) { return s.pixel < p; });
    if (lone != samples.end() && lone->pixel == pixel) return luminance(lone->kept[0], lone->kept[1], lone->kept[2]);
    return measuredLuminance(frame, pixel);
}

// Moves the sample's light from its pixel over the pixels without a surface
// in its window, each by its kernel weight times its own level over the
// window's total: the light goes where the light is (into the bright disc of
// a light beside the pixel), and the sky around stays as dark as it was.
void spread(FrameView& frame, const LinearDomain& domain, const Plane& noSurface,
            const std::vector<LoneSkySample>& samples, const LoneSkySample& sample) {
    const int w = frame.width, h = frame.height;
    const int x = int(sample.pixel % std::size_t(w)), y = int(sample.pixel / std::size_t(w));
    const int x0 = std::max(x - kRadius, 0), x1 = std::min(x + kRadius, w - 1);
    const int y0 = std::max(y - kRadius, 0), y1 = std::min(y + kRadius, h - 1);
    std::array<float, kSide * kSide> weights{};
    float total = 0.f;
    for (int qy = y0; qy <= y1; ++qy)
        for (int qx = x0; qx <= x1; ++qx) {
            const std::size_t q = std::size_t(qy) * std::size_t(w) + std::size_t(qx);
            if (noSurface[q] == 0.f) continue;
            float& weight = weights[std::size_t((qy - y + kRadius) * kSide + qx - x + kRadius)];
            weight = kKernel[std::size_t(qx - x + kRadius)] * kKernel[std::size_t(qy - y + kRadius)] * measuredLevel(frame, samples, q);
            total += weight;
        }
    if (!(total > 0.f)) return;  // nowhere lit to go: a black sky keeps its lone light
    constexpr float kNoFloor = std::numeric_limits<float>::lowest();
    const std::array<float, 3> none{kNoFloor, kNoFloor, kNoFloor};
    for (int qy = y0; qy <= y1; ++qy)
        for (int qx = x0; qx <= x1; ++qx) {
            const float share = weights[std::size_t((qy - y + kRadius) * kSide + qx - x + kRadius)] / total;
            const std::size_t q = std::size_t(qy) * std::size_t(w) + std::size_t(qx);
            if (share == 0.f && q != sample.pixel) continue;
            std::array<float, 3> delta{};
            for (std::size_t c = 0; c < 3; ++c) delta[c] = share * sample.light[c] - (q == sample.pixel ? sample.light[c] : 0.f);
            // The source keeps at least what its dimmer half saw, whatever
            // the tone curve clipped of its colour.
            addLinear(frame, domain, q, delta, q == sample.pixel ? sample.kept : none);
        }
}

}  // namespace

void spreadLoneSkySamples(FrameView& frame, DenoiserScratch& s) {
    if (!hasMeasuredNoise(frame) || !frame.normal) return;
    const Plane& noSurface = s.levels[0].guides.noSurface;
    const int w = frame.width;
    std::vector<LoneSkySample>& samples = s.loneSkySamples;
    samples.clear();
    std::mutex found;
    // The frame's outermost pixels are never flagged: a light's outline
    // reaching them keeps its noise. Each task scans its rows chunk by chunk,
    // down the chunk's columns.
    forRowRanges(1, frame.height - 1, [&](int firstRow, int endRow) {
        for (int x0 = 1; x0 < w - 1; x0 += kScanChunk) {
            const int end = std::min(x0 + kScanChunk, w - 1);
            ChunkLuminance level(frame, x0, end - x0);
            for (int y = firstRow; y < endRow; ++y) {
                const auto none = noSurface.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w));
                // Most chunks of most frames show surfaces only.
                if (std::all_of(none + x0, none + end, [](float n) { return n == 0.f; })) continue;
                bool flagged[kScanChunk];
                if (flagCandidates(level.row(y - 1), level.row(y), level.row(y + 1), &none[x0], end - x0, flagged) == 0)
                    continue;
                for (int x = x0; x < end; ++x) {
                    LoneSkySample sample;
                    if (!flagged[x - x0] || !excessLight(frame, noSurface, x, y, sample)) continue;
                    const std::lock_guard lock(found);  // rare: the outline pixels of lights
                    samples.push_back(sample);
                }
            }
        }
    });
    // In pixel order, so that overlapping windows add up the same every time.
    std::sort(samples.begin(), samples.end(), [](const LoneSkySample& a, const LoneSkySample& b) { return a.pixel < b.pixel; });
    for (const LoneSkySample& sample : samples) spread(frame, s.domain, noSurface, samples, sample);
}

}  // namespace tracer::imageops
