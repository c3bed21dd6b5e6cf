// A sharp shadow edge on a flat floor, a third darker than the light beside it: against 16
// samples' noise the coarse levels cannot tell that step from noise by luminance, and the
// normal and depth guides see one surface, so the shadow spreads across its edge. The
// renderer's visibility guide (1 in the light, 0 in the shadow) keeps the sides apart.
// A pixel on the edge that the light's disc reaches in part (a penumbra between the two)
// matches neither side by that guide: it takes its level from both, read off the line
// its lit and shadowed neighbours give over visibility.

#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tracer::imageops {
namespace {

using testing_support::Rgb;
using testing_support::rmsError;
using testing_support::SyntheticFrame;

constexpr int kSize = 64;
constexpr int kEdge = 29;  // first shadowed column: off the coarse levels' block grid
constexpr float kLight = 1.f, kShadow = 0.67f;

// The floor denoised at 16 samples with relative noise of 0.25, with or without the guide.
SyntheticFrame denoisedFloor(bool withVisibility, std::uint32_t seed) {
    SyntheticFrame frame(kSize, kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.7f, 0.7f, 0.7f}; });
    frame.setIrradiance([](int x, int) { return x < kEdge ? kLight : kShadow; });
    frame.addRelativeNoise(0.25f, seed);
    if (withVisibility) frame.setVisibility([](int x, int) { return x < kEdge ? 1.f : 0.f; });
    FrameView view = frame.view(16);
    Denoiser().apply(view);
    return frame;
}

TEST(ShadowEdgeVisibility, KeepsASharpShadowEdgeSharp) {
    // The rms error within 4 columns of the edge.
    const auto edgeError = [](const SyntheticFrame& frame) {
        return rmsError(frame.color, frame.clean, [](int x, int) { return std::abs(x - kEdge) < 4; }, kSize);
    };
    const float guided = edgeError(denoisedFloor(true, 11)), unguided = edgeError(denoisedFloor(false, 11));
    EXPECT_LT(guided, 0.6f * unguided) << "guided " << guided << ", unguided " << unguided;
}

TEST(ShadowEdgeVisibility, LeavesTheBlocksAcrossTheEdgeUnbiased) {
    // Blocks of 8 columns beside the edge: the shadow's level, not its noise.
    const SyntheticFrame frame = denoisedFloor(true, 5);
    for (int x0 : {kEdge - 8, kEdge}) {
        double sum = 0.0, clean = 0.0;
        for (int y = 8; y < kSize - 8; ++y)
            for (int x = x0; x < x0 + 8; ++x) {
                sum += frame.color[std::size_t(4 * (y * kSize + x))];
                clean += frame.clean[std::size_t(4 * (y * kSize + x))];
            }
        EXPECT_NEAR(sum / clean, 1.0, 0.02) << "columns from " << x0;
    }
}

// A column of penumbra pixels between the light and the shadow, direct light in proportion
// to their visibility, at 16 samples: they take the level the line through both sides gives,
// not their own samples' noise (which they kept, matching no coarse pixel by visibility).
TEST(ShadowEdgeVisibility, TakesAPenumbraPixelsLevelFromBothSides) {
    constexpr int kPenumbra = kEdge;
    for (const float share : {0.25f, 0.5f, 0.75f}) {
        const auto visibility = [&](int x, int) { return x < kPenumbra ? 1.f : x == kPenumbra ? share : 0.f; };
        SyntheticFrame frame(kSize, kSize);
        frame.setAlbedo([](int, int) { return Rgb{0.7f, 0.7f, 0.7f}; });
        frame.setIrradiance([&](int x, int y) { return kShadow + (kLight - kShadow) * visibility(x, y); });
        frame.addRelativeNoise(0.25f, 3);
        const std::vector<float> noisy = frame.color;
        frame.setVisibility(visibility);
        FrameView view = frame.view(16);
        Denoiser().apply(view);
        const auto onPenumbra = [&](int x, int y) { return x == kPenumbra && y >= 8 && y < kSize - 8; };
        const float error = rmsError(frame.color, frame.clean, onPenumbra, kSize);
        const float noise = rmsError(noisy, frame.clean, onPenumbra, kSize);
        EXPECT_LT(error, 0.25f * noise) << "visibility " << share << ": error " << error << ", noise " << noise;
    }
}

// A plain wall whose visibility guide is a noisy share, as where a light that can never reach
// it (the sun outside a closed room, the sky) takes a random part of its light samples: each
// frame pixel's guide varies by the noise of its own few samples, a coarse pixel's by a
// quarter of that. Judged against the coarse pixel's noise alone, a frame pixel one standard
// deviation off matched none of its coarse pixels, kept its own samples and showed as a
// light or dark speckle.
SyntheticFrame denoisedWall(bool noisyGuide) {
    constexpr int kSamples = 30;
    constexpr float kShare = 0.6f;
    SyntheticFrame frame(kSize, kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.8f, 0.8f, 0.75f}; });
    frame.setIrradiance([](int, int) { return 0.4f; });
    frame.addMeasuredRelativeNoise(0.2f, 3);
    // The share's noise over kSamples samples of a light that reaches or not.
    std::mt19937 rng(7);
    std::binomial_distribution<int> reached(kSamples, double(kShare));
    std::vector<float> guide(std::size_t(kSize * kSize));
    for (float& v : guide) v = noisyGuide ? float(reached(rng)) / float(kSamples) : kShare;
    frame.setVisibility([&guide](int x, int y) { return guide[std::size_t(y * kSize + x)]; });
    FrameView view = frame.view(kSamples);
    Denoiser().apply(view);
    return frame;
}

TEST(ShadowEdgeVisibility, LeavesNoSpecklesWhereTheGuideIsANoisyShare) {
    const auto wallError = [](const SyntheticFrame& frame) {
        return rmsError(frame.color, frame.clean, [](int, int) { return true; }, kSize);
    };
    const float noisy = wallError(denoisedWall(true)), exact = wallError(denoisedWall(false));
    // The guide's noise still holds the passes back a little (1.95 times the error); judged
    // against the coarse pixel's noise alone, 3.2 times.
    EXPECT_LT(noisy, 2.5f * exact) << "noisy guide " << noisy << ", exact guide " << exact;
}

}  // namespace
}  // namespace tracer::imageops
