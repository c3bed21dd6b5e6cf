// What a flat wall keeps of its noise in the low frequencies: the error of
// its 8 x 8 block means, the scale of the pyramid's coarsest pixels, where
// leftover noise shows as blotches. The level rebuilt from the coarsest
// keeps all its detail; the change the coarsest passes made reached each
// block only in part (UpsamplingCompensationTest), and some of the noise
// they removed came back in the block means.

#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

using testing_support::SyntheticFrame;

constexpr int kSize = 128, kBlock = 8;

struct WallCase {
    std::string name;
    float relativeStddev;  // Gaussian noise measured by the frame buffer's two means; 0: sparse light
    float maxBlockError;   // bound on the block means' RMS error relative to the wall's level (3-4% above it)
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

// RMS over the 8 x 8 blocks of the green channel's block-mean error, relative
// to the clean level.
double blockMeanError(const SyntheticFrame& frame) {
    double sum = 0.0;
    int blocks = 0;
    for (int by = 0; by < kSize / kBlock; ++by)
        for (int bx = 0; bx < kSize / kBlock; ++bx, ++blocks) {
            double error = 0.0, level = 0.0;
            for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    const std::size_t i = (std::size_t(y) * kSize + std::size_t(x)) * 4 + 1;
                    error += frame.color[i] - frame.clean[i], level += frame.clean[i];
                }
            sum += (error / level) * (error / level);
        }
    return std::sqrt(sum / blocks);
}

class DenoisedFlatWall : public testing::TestWithParam<WallCase> {};

TEST_P(DenoisedFlatWall, KeepsLittleLowFrequencyNoise) {
    const WallCase& c = GetParam();
    double squares = 0.0;
    constexpr std::uint32_t kSeeds[] = {1u, 2u, 3u, 4u};
    for (std::uint32_t seed : kSeeds) {
        SyntheticFrame frame(kSize, kSize);
        frame.setIrradiance([](int, int) { return 0.5f; });
        if (c.relativeStddev > 0.f)
            frame.addMeasuredRelativeNoise(c.relativeStddev, seed);
        else
            frame.addSparseLightNoise(16, 0.3f, seed);
        FrameView view = frame.view(16);
        Denoiser().apply(view);
        const double error = blockMeanError(frame);
        squares += error * error;
    }
    const double error = std::sqrt(squares / std::size(kSeeds));
    EXPECT_LT(error, c.maxBlockError);
}

INSTANTIATE_TEST_SUITE_P(Walls, DenoisedFlatWall,
                         // The uncompensated rebuild left 0.00233, 0.00953 and 0.00943.
                         testing::Values(WallCase{"FaintNoise", 0.1f, 0.00226f}, WallCase{"StrongNoise", 0.4f, 0.0092f},
                                         WallCase{"SparseLight", 0.f, 0.0091f}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
