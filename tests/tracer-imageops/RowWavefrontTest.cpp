// The wavefront runs each band's steps as soon as the rows they read are
// ready. Each step here reads the step before's values of the rows within its
// reach, as the denoiser's noise estimate and pass do, and the last step
// overwrites a plane the first steps read: every result must equal what one
// loop per step gives, and no step may read a row its predecessor has not yet
// written.

#include "ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <vector>

namespace tracer::imageops {
namespace {

struct WavefrontCase {
    int height, bandRows, reach;
};
void PrintTo(const WavefrontCase& c, std::ostream* os) {
    *os << c.height << " rows in bands of " << c.bandRows << ", reach " << c.reach;
}

constexpr float kUnwritten = -1.f;

// Rows of three planes: the input, what the first step makes of it, what the
// second makes of that; the third step writes back into the input.
struct Planes {
    std::vector<float> input, first, second, third;
    explicit Planes(int height) : input(std::size_t(height)), first(std::size_t(height), kUnwritten),
                                  second(std::size_t(height), kUnwritten), third(std::size_t(height), kUnwritten) {
        for (int y = 0; y < height; ++y) input[std::size_t(y)] = float(y % 7 + 1);
    }
};

// The sum of `from` over the rows within `reach` of y; counts the rows read unwritten.
float windowSum(const std::vector<float>& from, int y, int reach, std::atomic<int>& unready) {
    float sum = 0.f;
    for (int q = std::max(y - reach, 0); q <= std::min(y + reach, int(from.size()) - 1); ++q) {
        if (from[std::size_t(q)] == kUnwritten) unready.fetch_add(1);
        sum += from[std::size_t(q)];
    }
    return sum;
}

// The three steps over the rows [first, end).
struct Steps {
    Planes& p;
    int reach;
    std::atomic<int>& unready;
    void first(int begin, int end) const {
        for (int y = begin; y < end; ++y) p.first[std::size_t(y)] = windowSum(p.input, y, reach, unready);
    }
    void second(int begin, int end) const {
        for (int y = begin; y < end; ++y) p.second[std::size_t(y)] = windowSum(p.first, y, reach, unready);
    }
    // Overwrites the input, which the first step of the bands around still reads.
    void third(int begin, int end) const {
        for (int y = begin; y < end; ++y) {
            p.third[std::size_t(y)] = windowSum(p.second, y, reach, unready) + p.input[std::size_t(y)];
            p.input[std::size_t(y)] = 0.f;
        }
    }
};

class RowWavefrontTest : public testing::TestWithParam<WavefrontCase> {};

TEST_P(RowWavefrontTest, EachStepReadsOnlyFinishedRowsAndGivesWhatOneLoopPerStepGives) {
    const WavefrontCase c = GetParam();
    std::atomic<int> unready = 0;
    Planes expected(c.height);
    const Steps sequential{expected, c.reach, unready};
    sequential.first(0, c.height), sequential.second(0, c.height), sequential.third(0, c.height);

    RowWavefront wavefront;  // reused, as the denoiser reuses it from frame to frame
    // Many runs: a missing wait shows only when the workers happen to overtake.
    for (int run = 0; run < 40; ++run) {
        Planes planes(c.height);
        const Steps steps{planes, c.reach, unready};
        const auto first = [&](int begin, int end) { steps.first(begin, end); };
        const auto second = [&](int begin, int end) { steps.second(begin, end); };
        const auto third = [&](int begin, int end) { steps.third(begin, end); };
        wavefront.run(c.height, c.bandRows, {RowStep(0, first), RowStep(c.reach, second), RowStep(c.reach, third)});
        ASSERT_EQ(planes.third, expected.third) << "run " << run;
        ASSERT_EQ(planes.input, expected.input) << "run " << run;
    }
    EXPECT_EQ(unready.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, RowWavefrontTest,
                         testing::Values(WavefrontCase{1, 8, 2}, WavefrontCase{7, 8, 2}, WavefrontCase{9, 8, 1},
                                         WavefrontCase{240, 8, 2}, WavefrontCase{241, 2, 2}, WavefrontCase{1080, 8, 2},
                                         WavefrontCase{1080, 4, 8}));

}  // namespace
}  // namespace tracer::imageops
