#include "CoarseFit.h"
#include "CoarseRebuild.h"
#include "Convergence.h"
#include "DenoiserScratch.h"
#include "EdgeAvoidingPass.h"
#include "FeatureGuides.h"
#include "LoneSkySamples.h"
#include "NoiseVariance.h"
#include "OutlierSpreading.h"
#include "ParallelRows.h"
#include "Pyramid.h"
#include "ToneCurve.h"
#include "UnmatchedPixels.h"
#include "UpsamplingCompensation.h"
#include "VectorKernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace tracer::imageops {
namespace {

// Tap spacings of the edge-avoiding passes at each pyramid level. The frame
// itself gets one pass against pixel noise; each coarser level two, whose
// taps (1 and 2 of its pixels) reach 2 to 16 pixels of the frame. Coarse
// levels are prefiltered by their block averages, so wide reaches show no
// grid of isolated taps, and cost a quarter of the level below.
constexpr int kPassesPerLevel[kPyramidLevels] = {1, 2, 2, 2};
// The frame's single pass leaves its input, the colour with outliers spread
// out, in level 0's ping planes: what the output converges to.
static_assert(kPassesPerLevel[0] == 1);

// Coarse levels compare luminance at 0.6 of the frame's tolerance: their
// noise is low, and what differs there beyond it is shading (a shadow, a
// light's falloff) that averaging would smear into blotches. Stricter still,
// a soft shadow's ramp breaks into steps of the level's pixels: each pixel
// averages most with the side of the ramp it is nearer to. The second coarse
// level (pixels of 4 x 4) compares at 0.4: there a box's shadow on the floor,
// a fifth darker than its surroundings, stood a standard deviation or two
// above the noise and was spread into a halo; with the coarsest level's
// block means kept whole (UpsamplingCompensation.h), the noise it leaves
// does not show after 8 x 8 averaging.
constexpr float kLuminanceSigmaScale[kPyramidLevels] = {1.f, 0.6f, 0.4f, 0.6f};

// The two coarsest levels weigh opposite taps alike: their pixels cover 4 and
// 8 of the frame's, and a soft shadow's edge, weighed tap by tap, broke into
// steps of that size. The finer levels weigh tap by tap: there the pairs
// left more noise along edges and creases than the steps they saved.
constexpr RangeWeights kRangeWeights[kPyramidLevels] = {RangeWeights::PerTap, RangeWeights::PerTap,
                                                        RangeWeights::Paired, RangeWeights::Paired};

// How each level k < kPyramidLevels - 1 is rebuilt from level k + 1. Only
// the frame weighs the coarse pixels by level: there the coarse grid is two
// pixels wide and sharp shading edges stay sharp, while on coarser levels
// the choice would turn soft shadow edges into stairs of 4 and 8 pixels.
// The level rebuilt from the coarsest keeps all its detail: it has been
// filtered by its own passes already, and shrinking what is left there
// takes real shading of 4 to 8 pixels' scale away, a bias in the image's
// low frequencies. The first coarse level measures its detail against the
// noise its passes left (share 4, tuned on the rendered scenes); against
// its input's noise, a narrow face in shadow (2 to 4 pixels) faded toward
// its lit surroundings (exterior +0.5 dB per pixel, rooms within 0.03 dB).
constexpr RebuildOptions kRebuild[kPyramidLevels - 1] = {{true, 2.f, false}, {false, 4.f, true}, {false, 0.f, false}};

// Level k's last pass (k not the coarsest) from `in` into `out` over the
// coarser level's rows [first, end), each pair of the level's rows
// downsampled into the coarser level as soon as it is filtered (one loop
// over the rows where there were two).
void lastPassRows(std::array<PyramidLevel, kPyramidLevels>& levels, int k, const FilterPlanes& in, FilterPlanes& out, int first,
                  int end) {
    PyramidLevel& level = levels[std::size_t(k)];
    PyramidLevel& coarse = levels[std::size_t(k + 1)];
    for (int cy = first; cy < end; ++cy) {
        for (int y = 2 * cy; y < std::min(2 * cy + 2, level.height); ++y)
            edgeAvoidingPassRow(level, in, out, 1 << (kPassesPerLevel[k] - 1), kLuminanceSigmaScale[k], kRangeWeights[k], y);
        downsampleColourRow(level, out, coarse, cy);
    }
}

// Every coarser level's passes: taps 1 and then 2 of its pixels apart.
static_assert(kPassesPerLevel[1] == 2 && kPassesPerLevel[2] == 2 && kPassesPerLevel[3] == 2);

// Filters coarse level k in place, its two passes one wavefront over bands
// of its rows (a loop over them and its barrier less), and, where a coarser
// level follows, downsamples the result into it: answers the planes that
// hold the level's result.
FilterPlanes& filterLevel(DenoiserScratch& s, int k) {
    std::array<PyramidLevel, kPyramidLevels>& levels = s.levels;
    PyramidLevel& level = levels[std::size_t(k)];
    const auto first = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) edgeAvoidingPassRow(level, level.ping, level.pong, 1, kLuminanceSigmaScale[k], kRangeWeights[k], y);
    };
    const auto second = [&](int begin, int end) {
        if (k + 1 < kPyramidLevels) return lastPassRows(levels, k, level.pong, level.ping, begin / 2, (end + 1) / 2);
        for (int y = begin; y < end; ++y) edgeAvoidingPassRow(level, level.pong, level.ping, 2, kLuminanceSigmaScale[k], kRangeWeights[k], y);
    };
    // The second pass's taps reach two rows of the first's result.
    s.wavefront.run(level.height, kBandRows, {RowStep(0, first), RowStep(2, second)});
    return level.ping;
}

// The frame's noise estimate, its single pass and its downsampling into
// level 1 in one wavefront over bands of rows (three loops over the frame's
// rows, each ending in a barrier, where the steps read only rows nearby):
// answers the planes of the pass's result.
FilterPlanes& estimateNoiseAndFilterFrame(const FrameView& frame, DenoiserScratch& s) {
    std::array<PyramidLevel, kPyramidLevels>& levels = s.levels;
    PyramidLevel& level = levels[0];
    const NoiseVarianceSteps noise(frame, s);
    const auto windows = [&](int first, int end) { noise.windows(first, end); };
    const auto variance = [&](int first, int end) { noise.variance(first, end); };
    // The pass reads the variance of the rows one beyond its own.
    const auto pass = [&](int first, int end) { lastPassRows(levels, 0, level.ping, level.pong, first / 2, (end + 1) / 2); };
    s.wavefront.run(level.height, kBandRows, {RowStep(0, windows), RowStep(NoiseVarianceSteps::kReach, variance), RowStep(1, pass)});
    return level.pong;
}

// Pixels per call of the domain's conversion in the blend.
constexpr int kBlendChunk = 64;

// The pixels [first, first + count) of the frame: the filtered result blended
// toward the unfiltered colour by rawShare, the albedo put back, in the
// frame's domain; alpha is untouched. Loops without branches, so that they
// vectorise.
TRACER_VECTOR_KERNEL
void blendRow(FrameView& frame, const LinearDomain& domain, const RgbPlanes& filtered, const RgbPlanes& unfiltered,
              float rawShare, std::size_t first, int count) {
    const float* denoised[3] = {filtered.r.data(), filtered.g.data(), filtered.b.data()};
    const float* raw[3] = {unfiltered.r.data(), unfiltered.g.data(), unfiltered.b.data()};
    for (int x0 = 0; x0 < count; x0 += kBlendChunk) {
        const int n = std::min(kBlendChunk, count - x0);
        const std::size_t chunk = first + std::size_t(x0);
        float linear[3][kBlendChunk];
        for (int c = 0; c < 3; ++c) {
            const float *__restrict d = denoised[c] + chunk, *__restrict u = raw[c] + chunk;
            float* __restrict out = linear[c];
            for (int k = 0; k < n; ++k) out[k] = d[k] + rawShare * (u[k] - d[k]);
            if (frame.albedo) {
                const float* __restrict albedo = frame.albedo + 3 * chunk + std::size_t(c);
                for (int k = 0; k < n; ++k) out[k] *= albedoFactor(albedo[3 * k]);
            }
            domain.toDisplay(out, n);
        }
        // Whole pixels written, alpha as it was: three of four lanes stored
        // one by one made this loop scalar.
        float* __restrict rgba = frame.color + 4 * chunk;
        for (int k = 0; k < n; ++k) {
            const float alpha = rgba[4 * k + 3];
            rgba[4 * k] = linear[0][k], rgba[4 * k + 1] = linear[1][k], rgba[4 * k + 2] = linear[2][k], rgba[4 * k + 3] = alpha;
        }
    }
}

}  // namespace

Denoiser::Denoiser() : scratch_(std::make_unique<DenoiserScratch>()) {}
Denoiser::~Denoiser() = default;
Denoiser::Denoiser(Denoiser&&) noexcept = default;
Denoiser& Denoiser::operator=(Denoiser&&) noexcept = default;

void Denoiser::apply(FrameView& frame) {
    if (!isDenoisable(frame)) return;
    if (!scratch_) scratch_ = std::make_unique<DenoiserScratch>();  // a moved-from denoiser stays usable
    DenoiserScratch& s = *scratch_;
    s.resize(frame.width, frame.height);

    if (!s.domain.isFor(frame.toneMapping)) s.domain = LinearDomain(frame.toneMapping);
    const LinearDomain& domain = s.domain;
    // Each level's visibility noise: a level-k pixel averages 4^k of the frame's.
    for (int k = 0; k < kPyramidLevels; ++k)
        s.levels[std::size_t(k)].visibilityNoise = 1.f / (float(std::max(frame.sampleCount, 1)) * float(1 << (2 * k)));
    buildFeatureGuides(frame, domain, s);
    downsampleCoarseGuides(s.levels);
    spreadOutliers(frame, s);

    // Down the pyramid, each level filtering what the one below left, then
    // back up, each level rebuilt from the coarser result and its own detail.
    FilterPlanes* results[kPyramidLevels];
    results[0] = &estimateNoiseAndFilterFrame(frame, s);
    for (int k = 1; k < kPyramidLevels; ++k) results[k] = &filterLevel(s, k);
    // The coarsest level's pixels average 64 of the frame's: a plane fitted
    // over 7 x 7 of them follows smooth shading where its passes must stop.
    PyramidLevel& coarsest = s.coarsest();
    FilterPlanes& spare = results[kPyramidLevels - 1] == &coarsest.ping ? coarsest.pong : coarsest.ping;
    results[kPyramidLevels - 1] = &fitCoarseLevel(coarsest, *results[kPyramidLevels - 1], spare, s.coarseFit);
    // The level rebuilt from the coarsest keeps all its detail: the coarsest
    // level's block means are made to survive that rebuild whole.
    compensateUpsampling(coarsest, *results[kPyramidLevels - 1], s.upsamplingSolve);
    for (int k = kPyramidLevels - 1; k > 1; --k)
        addCoarseCorrection(s.levels[k], *results[k], s.levels[k - 1], *results[k - 1], kRebuild[k - 1]);

    // The frame rebuilt from level 1, then each row, its pixels beside
    // outlines and creases averaged along the edge on their own surface,
    // blended toward the (outlier-spread) raw colour, its albedo put back and
    // returned to the frame's domain, within the work regions (the rest stays
    // as it came; alpha is untouched): one wavefront, as the line filter reads
    // only rebuilt rows nearby.
    const PyramidLevel& level = s.levels[0];
    // Level 1's pixels beside edges averaged along them first, into its
    // planes the passes are done with.
    PyramidLevel& levelOne = s.levels[1];
    FilterPlanes& coarse = results[1] == &levelOne.ping ? levelOne.pong : levelOne.ping;
    const auto coarseEdges = [&](int begin, int end) { filterCoarseEdgePixels(level, levelOne, *results[1], coarse, begin / 2, (end + 1) / 2); };
    const float rawShare = rawImageShare(frame.sampleCount);
    const auto rebuild = [&](int first, int end) {
        addCoarseCorrectionRows(levelOne, coarse, level, *results[0], kRebuild[0], &s.unmatched, first, end);
    };
    const auto blend = [&](int y, const RgbPlanes& planes, int begin, int end) {
        blendRow(frame, domain, planes, level.ping, rawShare, std::size_t(y) * std::size_t(frame.width) + std::size_t(begin), end - begin);
    };
    // Handed over as one reference, which std::function holds without allocating.
    const RowRunFn blendRun = [&blend](int y, const RgbPlanes& planes, int begin, int end) { blend(y, planes, begin, end); };
    const auto finish = [&](int first, int end) { filterUnmatchedPixels(level, *results[0], s.unmatched, s.unmatchedPatched, first, end, blendRun); };
    // A frame row's rebuild reads the coarse rows one beyond its own.
    s.wavefront.run(level.height, kBandRows, {RowStep(0, coarseEdges), RowStep(3, rebuild), RowStep(kUnmatchedPixelsReach, finish)});
    spreadLoneSkySamples(frame, s);
}

}  // namespace tracer::imageops
