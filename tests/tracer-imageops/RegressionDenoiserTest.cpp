#include "AllocationCounter.h"
#include "RegressionDenoiser.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tracer::imageops {
namespace {

using testing_support::Rgb;
using testing_support::SyntheticFrame;

constexpr int kSize = 64;
constexpr int kSamples = 16;

void denoise(SyntheticFrame& frame) {
    RegressionDenoiser denoiser;
    FrameView view = frame.view(kSamples);
    denoiser.apply(view);
}

// Mean signed error of the red channel over the pixels selected.
double meanError(const SyntheticFrame& frame, const std::function<bool(int, int)>& selected) {
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (selected(x, y)) {
                const std::size_t i = std::size_t(y * frame.width + x) * 4;
                sum += double(frame.color[i]) - double(frame.clean[i]);
                ++count;
            }
    return sum / double(count);
}

// A plain mean over a window that the image's edge cuts in half is pulled
// half a window along a gradient; the fit's slope keeps the edge pixels
// where the gradient puts them.
// (Noise that the colour guides cannot tell from the ramp's steps, and rows
// enough that it averages out of each column.)
TEST(RegressionDenoiser, ReproducesAGradientUpToTheWindowsEdge) {
    SyntheticFrame frame(kSize, 4 * kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.5f, 0.5f, 0.5f}; });
    frame.setIrradiance([](int x, int) { return 0.5f + 0.01f * float(x); });
    frame.addMeasuredRelativeNoise(0.2f, 3);
    denoise(frame);
    // The ramp rises 0.005 in red per pixel: a one-sided window of 10
    // pixels would put the edges 0.025 off.
    for (int column : {0, 1, kSize - 2, kSize - 1}) {
        const double error = meanError(frame, [column](int x, int) { return x == column; });
        EXPECT_LT(std::fabs(error), 0.008) << "column " << column;
    }
}

// Two surfaces side by side, one a little brighter, under noise that the
// colour guides alone cannot tell from that step: neither may borrow light
// from the other, whether they meet at a crease (the normal keeps them apart
// twice: in the taps' weights and as a term of the fit) or one stands in
// front of the other (depth).
struct SurfaceEdgeCase {
    std::string name;
    Rgb rightNormal;
    float rightDepth;
};
void PrintTo(const SurfaceEdgeCase& c, std::ostream* os) { *os << c.name; }

class RegressionDenoiserSurfaces : public testing::TestWithParam<SurfaceEdgeCase> {};

TEST_P(RegressionDenoiserSurfaces, DoNotBleedIntoEachOther) {
    const SurfaceEdgeCase& c = GetParam();
    constexpr int kEdge = kSize / 2;
    constexpr float kBright = 1.f, kDark = 0.7f, kAlbedo = 0.6f;
    SyntheticFrame frame(kSize, 4 * kSize);
    frame.setAlbedo([](int, int) { return Rgb{kAlbedo, kAlbedo, kAlbedo}; });
    frame.setNormal([&](int x, int) { return x < kEdge ? Rgb{0.f, 0.f, 1.f} : c.rightNormal; });
    frame.setDepth([&](int x, int) { return x < kEdge ? 2.f : c.rightDepth; });
    frame.setIrradiance([&](int x, int) { return x < kEdge ? kBright : kDark; });
    frame.addMeasuredRelativeNoise(0.3f, 5);
    denoise(frame);
    // The two columns either side of the edge, where bleeding is strongest:
    // it would pull them toward each other by a good share of the step.
    const double dark = meanError(frame, [](int x, int) { return x == kEdge || x == kEdge + 1; });
    const double bright = meanError(frame, [](int x, int) { return x == kEdge - 1 || x == kEdge - 2; });
    EXPECT_LT(std::fabs(dark), 0.05 * kAlbedo * (kBright - kDark)) << "dark side";
    EXPECT_LT(std::fabs(bright), 0.05 * kAlbedo * (kBright - kDark)) << "bright side";
}

INSTANTIATE_TEST_SUITE_P(Edges, RegressionDenoiserSurfaces,
                         testing::Values(SurfaceEdgeCase{"Crease", {1.f, 0.f, 0.f}, 2.f},
                                         SurfaceEdgeCase{"DepthStep", {0.f, 0.f, 1.f}, 3.f}),
                         [](const testing::TestParamInfo<SurfaceEdgeCase>& param) { return param.param.name; });

// Indirect light found by few samples: each half of 8 samples per pixel
// sees the light through a rare path weighted up to stay unbiased. The
// outliers this leaves are spread, not cut: the frame keeps its energy.
TEST(RegressionDenoiser, KeepsTheEnergyOfSparseNoise) {
    constexpr float kIrradiance = 0.5f, kHitProbability = 0.1f;
    SyntheticFrame frame(kSize, kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.7f, 0.6f, 0.5f}; });
    frame.setIrradiance([](int, int) { return kIrradiance; });
    std::mt19937 rng(11);
    std::bernoulli_distribution hit(kHitProbability);
    auto halfEstimate = [&] {
        int hits = 0;
        for (int s = 0; s < kSamples / 2; ++s) hits += hit(rng) ? 1 : 0;
        return kIrradiance * float(hits) / (float(kSamples / 2) * kHitProbability);
    };
    frame.subset = frame.color;
    double rawSum = 0.0;
    for (std::size_t p = 0; p < std::size_t(kSize * kSize); ++p) {
        const float a = halfEstimate(), b = halfEstimate();
        for (std::size_t c = 0; c < 3; ++c) {
            frame.subset[p * 4 + c] = frame.albedo[p * 3 + c] * a;
            frame.color[p * 4 + c] = frame.albedo[p * 3 + c] * 0.5f * (a + b);
        }
        rawSum += frame.color[p * 4];
    }
    frame.linear = frame.color;
    const double rawMean = rawSum / double(kSize * kSize);
    denoise(frame);
    double sum = 0.0, squares = 0.0;
    for (std::size_t p = 0; p < std::size_t(kSize * kSize); ++p) {
        sum += frame.color[p * 4];
        const double error = double(frame.color[p * 4]) - double(frame.clean[p * 4]);
        squares += error * error;
    }
    EXPECT_NEAR(sum / double(kSize * kSize), rawMean, 0.01 * rawMean);
    // And it is filtered: a raw pixel's error is about its whole value.
    EXPECT_LT(std::sqrt(squares / double(kSize * kSize)), 0.15 * rawMean);
}

TEST(RegressionDenoiser, AllocatesNothingOnceTheFrameSizeIsKnown) {
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([](int x, int) { return 0.1f * float(x % 7); });
    frame.addMeasuredRelativeNoise(0.2f, 13);
    RegressionDenoiser denoiser;
    FrameView view = frame.view(kSamples);
    denoiser.apply(view);  // sizes the scratch
    const std::size_t before = testing_support::allocationCount();
    denoiser.apply(view);
    EXPECT_EQ(testing_support::allocationCount(), before);
}

// Without the frame buffer's halves, without guides, with bad pixels and at
// sizes smaller than any window: finite output, never a crash.
TEST(RegressionDenoiser, SurvivesMissingChannelsBadPixelsAndTinyFrames) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 17}, std::pair{40, 2}}) {
        for (bool measured : {false, true}) {
            SyntheticFrame frame(w, h);
            frame.setIrradiance([](int x, int y) { return 0.3f + 0.1f * float((x + y) % 3); });
            if (measured) frame.addMeasuredRelativeNoise(0.2f, 7);
            frame.color[0] = std::numeric_limits<float>::quiet_NaN();
            frame.normal[0] = std::numeric_limits<float>::infinity();
            frame.depth[std::size_t(w * h - 1)] = -1.f;
            for (bool guides : {false, true}) {
                SyntheticFrame copy = frame;
                RegressionDenoiser denoiser;
                FrameView view = copy.view(kSamples, guides);
                denoiser.apply(view);
                for (float v : copy.color) EXPECT_TRUE(std::isfinite(v)) << w << "x" << h;
            }
        }
    }
}

}  // namespace
}  // namespace tracer::imageops
