// Shading a few pixels across (a narrow face in shadow) lives on the
// pyramid's first coarse level: its detail there against the next level is
// what keeps it. That detail is shrunk where it is the size of noise; the
// noise it carries is what the level's passes left, not what its input had,
// and measured against the latter, bands 4 pixels wide kept only three
// quarters of their contrast.

#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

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

class DenoiserNarrowBands : public testing::TestWithParam<BandCase> {};

TEST_P(DenoiserNarrowBands, KeepTheirContrast) {
    const BandCase& c = GetParam();
    constexpr int kSize = 128, kSpacing = 16;
    constexpr float kBase = 0.5f;
    auto inBand = [&](int x) { return x % kSpacing < c.width; };
    double kept = 0.0, expected = 0.0;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SyntheticFrame frame(kSize, kSize);
        frame.setIrradiance([&](int x, int) { return inBand(x) ? kBase * c.contrast : kBase; });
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
    // Measured against the input's noise, 0.73 and 0.75 of it stayed.
    EXPECT_GT(kept / expected, 0.8);
}

INSTANTIATE_TEST_SUITE_P(Bands, DenoiserNarrowBands,
                         testing::Values(BandCase{"DarkFaintNoise", 4, 0.9f, 0.05f}, BandCase{"DarkerNoisier", 4, 0.8f, 0.1f}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
