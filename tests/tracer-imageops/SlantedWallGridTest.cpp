// A wall seen at an angle (its depth rising across the frame) must come out
// of the denoiser without a grid of the pyramid's blocks. The rebuild
// compares coarse pixels' depths with the fine pixel's; counting the
// surface's own slope against the farther taps made the interpolation lean
// toward the nearer coarse pixels, and the demo room's back wall showed a
// faint grid with the period of the coarsest pixels (8 frame pixels).

#include "CoarseTapDepths.h"
#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

using testing_support::SyntheticFrame;

struct TapCase {
    std::string name;
    float depth, slope;
    std::array<float, 4> taps;      // near own, near side, far own, far side
    std::array<float, 4> expected;  // residuals in the same order
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class CoarseTapDepths : public testing::TestWithParam<TapCase> {};

TEST_P(CoarseTapDepths, LeaveTheSurfaceSlopeOutAndStepsIn) {
    const TapCase& c = GetParam();
    const TapDepthResiduals r = tapDepthResiduals(c.depth, c.slope, c.taps[0], c.taps[1], c.taps[2], c.taps[3], 1.f);
    const float got[4] = {r.nearOwn, r.nearSide, r.farOwn, r.farSide};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[std::size_t(k)], 1e-5f) << "tap " << k;
}

// A fine pixel at depth 2 whose surface rises by 0.1 per fine pixel along
// the side column's direction (0.2 per coarse pixel) and 0.05 toward the far
// row: the taps sit 0.25 and 0.75 coarse pixels away, on the far side of the
// own column and row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoarseTapDepths,
    testing::Values(TapCase{"Plane", 2.f, 0.1f, {1.925f, 2.125f, 2.025f, 2.225f}, {0.f, 0.f, 0.f, 0.f}},
                    TapCase{"FlatWall", 2.f, 0.f, {2.f, 2.f, 2.f, 2.f}, {0.f, 0.f, 0.f, 0.f}},
                    // The side column on a surface 1 behind: across the rows a step, not a
                    // slope, compared as it is (as all depths were); down the rows the
                    // slope is still left out.
                    TapCase{"OutlineBeside", 2.f, 0.1f, {1.925f, 3.125f, 2.025f, 3.225f}, {-0.05f, 1.15f, -0.05f, 1.15f}},
                    // One tap off the surface spoils one of the two estimates per axis only.
                    TapCase{"OneTapBehind", 2.f, 0.1f, {1.925f, 2.125f, 2.025f, 3.225f}, {0.f, 0.f, 0.f, 1.f}},
                    // Without a slope of its own (the sky), depths compare as they are.
                    TapCase{"Sky", -1.f, 0.f, {-1.f, 2.f, -1.f, 2.f}, {0.f, 3.f, 0.f, 3.f}}),
    [](const auto& testCase) { return testCase.param.name; });

constexpr int kSize = 128, kBlock = 8;

// The mean absolute difference between horizontal neighbours (x, x + 1) of
// the green channel, for each x modulo kBlock, relative to the mean over all
// of them, over the frame's inner pixels.
std::array<double, kBlock> gradientByPhase(const SyntheticFrame& frame, std::array<double, kBlock>& sums) {
    std::array<double, kBlock> counts{};
    for (int y = 16; y < kSize - 16; ++y)
        for (int x = 16; x < kSize - 17; ++x) {
            const std::size_t i = (std::size_t(y) * kSize + std::size_t(x)) * 4 + 1;
            sums[std::size_t(x % kBlock)] += std::fabs(frame.color[i + 4] - frame.color[i]);
            counts[std::size_t(x % kBlock)] += 1.0;
        }
    return counts;
}

TEST(SlantedWall, ShowsNoGridOfTheCoarsestBlocks) {
    std::array<double, kBlock> sums{}, counts{};
    for (std::uint32_t seed = 1; seed <= 64; ++seed) {
        SyntheticFrame frame(kSize, kSize);
        // Receding to the right and, less, upward; lit evenly.
        frame.setDepth([](int x, int y) { return 1.f + 0.03f * float(x) + 0.015f * float(y); });
        frame.setIrradiance([](int, int) { return 0.5f; });
        frame.addMeasuredRelativeNoise(0.4f, seed);
        FrameView view = frame.view(16);
        Denoiser().apply(view);
        const std::array<double, kBlock> n = gradientByPhase(frame, sums);
        for (int k = 0; k < kBlock; ++k) counts[std::size_t(k)] += n[std::size_t(k)];
    }
    double mean = 0.0;
    for (int k = 0; k < kBlock; ++k) mean += sums[std::size_t(k)] / counts[std::size_t(k)] / kBlock;
    // The leaning rebuild left the neighbours across the middle of each
    // coarsest block (x = 3 modulo 8, between its two level-2 pixels) 6.5%
    // apart beyond the others; an even wall of even noise has all alike.
    for (int k = 0; k < kBlock; ++k) EXPECT_LT(sums[std::size_t(k)] / counts[std::size_t(k)] / mean, 1.065) << "x mod 8 = " << k;
}

}  // namespace
}  // namespace tracer::imageops
