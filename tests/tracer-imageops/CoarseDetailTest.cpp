// Shading a few pixels across (a narrow face in shadow) lives on the
// pyramid's first coarse level: its detail there against the next level is
// what keeps it. That detail is shrunk where it is the size of noise; the
// noise it carries is what the level's passes left, not what its input had,
// and measured against the latter, bands 4 pixels wide kept only three
// quarters of their contrast.

#include "CoarseRebuild.h"
#include "DenoiserScratch.h"
#include "FeatureGuides.h"
#include "ImageOperations.h"
#include "Pyramid.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

using testing_support::SyntheticFrame;

struct BandCase {
    std::string name;
    int width;             // pixels across, every 16 pixels
    float contrast;        // the bands' light relative to their surroundings
    float relativeStddev;  // the frame's noise
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// The share of the bands' contrast the denoised frame keeps, over three
// frames of independent noise, measured by the frame buffer or not.
double keptContrast(const BandCase& c, bool measured) {
    constexpr int kSize = 128, kSpacing = 16;
    constexpr float kBase = 0.5f;
    auto inBand = [&](int x) { return x % kSpacing < c.width; };
    double kept = 0.0, expected = 0.0;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SyntheticFrame frame(kSize, kSize);
        frame.setIrradiance([&](int x, int) { return inBand(x) ? kBase * c.contrast : kBase; });
        if (measured)
            frame.addMeasuredRelativeNoise(c.relativeStddev, seed);
        else
            frame.addRelativeNoise(c.relativeStddev, seed);
        FrameView view = frame.view(16);
        Denoiser().apply(view);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (!inBand(x)) continue;
                const std::size_t i = (std::size_t(y) * kSize + std::size_t(x)) * 4 + 1;
                kept += frame.color[i] - kBase, expected += frame.clean[i] - kBase;
            }
    }
    return kept / expected;
}

class DenoiserNarrowBands : public testing::TestWithParam<BandCase> {};

TEST_P(DenoiserNarrowBands, KeepTheirContrast) {
    // Measured against the input's noise, 0.73 and 0.75 of it stayed.
    EXPECT_GT(keptContrast(GetParam(), false), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Bands, DenoiserNarrowBands,
                         testing::Values(BandCase{"DarkFaintNoise", 4, 0.9f, 0.05f}, BandCase{"DarkerNoisier", 4, 0.8f, 0.1f}),
                         [](const auto& testCase) { return testCase.param.name; });

// Lines one pixel wide (contact shadow along a box's foot, a lit edge) whose
// noise the frame buffer measures: its passes agree on the line, which the
// image's own noise estimate, seeing the line in every window, takes for
// noise. Met halfway by that estimate, they kept 0.61 to 0.80 of their
// contrast; shrunk toward coarse pixels none of which matches their level,
// the dark one kept 0.84 of it.
class DenoiserMeasuredLines : public testing::TestWithParam<BandCase> {};

TEST_P(DenoiserMeasuredLines, KeepTheirContrast) {
    EXPECT_GT(keptContrast(GetParam(), true), 0.85);
}

INSTANTIATE_TEST_SUITE_P(Lines, DenoiserMeasuredLines,
                         testing::Values(BandCase{"Dark", 1, 0.5f, 0.1f}, BandCase{"Darker", 1, 0.3f, 0.1f},
                                         BandCase{"Bright", 1, 2.f, 0.1f}),
                         [](const auto& testCase) { return testCase.param.name; });

// A pixel at a face's border whose nearer coarse pixels stand for the face
// beside it is rebuilt from coarse pixels further in on its own face alone.
// Its detail against them is its own shading (a face darkening toward the
// crease), not noise: shrunk as a pixel's between coarse pixels of its own
// surface, it took their level and the crease's shading went.
TEST(CoarseRebuild, KeepsTheDetailOfAPixelAtAFacesBorder) {
    constexpr int kFine = 8, kCoarse = 4;
    // Face A up to column 4, face B from column 5: coarse column 2 straddles
    // the crease and stands for face A, its first pixel's.
    constexpr int kBorder = 5;
    constexpr float kFar = 0.5f, kAtBorder = 0.3f;
    PyramidLevel fine, coarse;
    fine.resize(kFine, kFine);
    coarse.resize(kCoarse, kCoarse);
    FilterPlanes out;
    out.resize(fine.pixelCount());
    for (int y = 0; y < kFine; ++y)
        for (int x = 0; x < kFine; ++x) {
            const std::size_t i = std::size_t(y * kFine + x);
            const bool faceB = x >= kBorder;
            GuidePlanes& g = fine.guides;
            g.nx[i] = faceB ? 1.f : 0.f, g.nz[i] = faceB ? 0.f : 1.f, g.inverseNormalLength2[i] = 1.f, g.depth[i] = 1.f;
            const float level = !faceB ? 1.f : x == kBorder ? kAtBorder : kFar;
            out.r[i] = out.g[i] = out.b[i] = out.luminance[i] = level;
            // Noise far above the border pixel's detail: as noise, it would all go.
            out.variance[i] = fine.inputVariance[i] = 0.1f;
        }
    computeDepthSlopes(fine);
    downsampleGuides(fine, coarse);
    FilterPlanes filtered;
    filtered.resize(coarse.pixelCount());
    for (std::size_t c = 0; c < coarse.pixelCount(); ++c) {
        // The coarse pixels as their faces' far pixels, unchanged by filtering.
        const float level = coarse.guides.nx[c] > 0.5f ? kFar : 1.f;
        filtered.r[c] = filtered.g[c] = filtered.b[c] = filtered.luminance[c] = level;
        coarse.coarseInput.r[c] = coarse.coarseInput.g[c] = coarse.coarseInput.b[c] = level;
    }
    addCoarseCorrection(coarse, filtered, fine, out, RebuildOptions{false, 4.f, true});
    for (int y = 1; y < kFine - 1; ++y) {
        const std::size_t i = std::size_t(y * kFine + kBorder);
        // At least 70% of its detail stays (all of it went before).
        EXPECT_LT(std::fabs(out.g[i] - kAtBorder), 0.3f * (kFar - kAtBorder)) << "row " << y << ": " << out.g[i];
    }
}

}  // namespace
}  // namespace tracer::imageops
