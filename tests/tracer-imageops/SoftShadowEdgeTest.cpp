// Soft shadow edges on the pyramid's coarse levels. A coarse pixel on a soft
// edge holds a mix of light and shadow. Its input is nearly clean (the finer
// levels have filtered it) while its noise estimate is still that of the
// block averages, so its passes compare luminance with a tolerance near the
// steps of the edge's own ramp. The passes must leave the edge where it is:
// a pixel that moves toward the side it is nearer to turns the edge, once the
// frame is rebuilt from the coarse result, into steps of the coarse pixels (4
// and 8 of the frame's).

#include "DenoiserScratch.h"
#include "EdgeAvoidingPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

constexpr int kSize = 48;
constexpr float kShadow = 0.5f, kLight = 0.8f;
// The coarse levels' passes: taps 1 and 2 apart, luminance compared at 0.6
// of the frame's tolerance.
constexpr float kCoarseSigmaScale = 0.6f;

struct EdgeCase {
    std::string name;
    float slope;       // columns the edge moves per row
    float penumbra;    // pixels from shadow to light
    float noiseShare;  // the level's estimated noise (standard deviation) as a share of the edge's contrast
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// The edge's ramp from shadow to light at (x, y).
float edge(const EdgeCase& c, float x, float y) {
    const float t = (x + c.slope * (y - kSize / 2.f) - kSize / 2.f) / c.penumbra + 0.5f;
    return kShadow + (kLight - kShadow) * std::clamp(t, 0.f, 1.f);
}

// A level of one flat surface whose pixels average 4 x 4 samples of the edge.
void fillLevel(PyramidLevel& level, const EdgeCase& c) {
    level.resize(kSize, kSize);
    GuidePlanes& g = level.guides;
    std::fill(g.nz.begin(), g.nz.end(), 1.f);
    std::fill(g.inverseNormalLength2.begin(), g.inverseNormalLength2.end(), 1.f);
    std::fill(g.depth.begin(), g.depth.end(), 1.f);
    const float variance = std::pow(c.noiseShare * (kLight - kShadow), 2.f);
    FilterPlanes& in = level.ping;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float sum = 0.f;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    sum += edge(c, float(x) + (float(sx) + 0.5f) / 4.f, float(y) + (float(sy) + 0.5f) / 4.f);
            const std::size_t i = std::size_t(y * kSize + x);
            in.r[i] = in.g[i] = in.b[i] = in.luminance[i] = sum / 16.f;
            in.variance[i] = level.inputVariance[i] = variance;
        }
}

// The largest distance, across the edge and in pixels, by which a row's edge
// lies from where it lay before: the change of the row's sum near the edge
// over the contrast is its shift along the row.
float largestEdgeShift(const EdgeCase& c, const Plane& before, const Plane& after) {
    float largest = 0.f;
    for (int y = 8; y < kSize - 8; ++y) {
        const int centre = int(kSize / 2.f - c.slope * (float(y) + 0.5f - kSize / 2.f));
        float sum = 0.f;
        for (int x = std::max(centre - 4, 0); x < std::min(centre + 5, kSize); ++x)
            sum += after[std::size_t(y * kSize + x)] - before[std::size_t(y * kSize + x)];
        largest = std::max(largest, std::fabs(sum) / (kLight - kShadow) / std::sqrt(1.f + c.slope * c.slope));
    }
    return largest;
}

class CoarseSoftEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(CoarseSoftEdge, StaysWhereItIs) {
    PyramidLevel level;
    fillLevel(level, GetParam());
    const Plane before = level.ping.luminance;
    edgeAvoidingPass(level, level.ping, level.pong, 1, kCoarseSigmaScale, RangeWeights::Paired);
    edgeAvoidingPass(level, level.pong, level.ping, 2, kCoarseSigmaScale, RangeWeights::Paired);
    // Weighed tap by tap, such edges moved by 0.05 to 0.1 pixels of the level.
    EXPECT_LT(largestEdgeShift(GetParam(), before, level.ping.luminance), 0.04f);
}

INSTANTIATE_TEST_SUITE_P(Edges, CoarseSoftEdge,
                         testing::Values(EdgeCase{"Steep", 0.4f, 0.75f, 0.1f}, EdgeCase{"SteepNoisier", 0.4f, 0.75f, 0.15f},
                                         EdgeCase{"SteeperSharper", 0.25f, 0.5f, 0.1f},
                                         EdgeCase{"SteepSharper", 0.4f, 0.5f, 0.15f},
                                         EdgeCase{"Diagonal", 1.f, 0.75f, 0.1f}, EdgeCase{"WiderPenumbra", 0.4f, 1.5f, 0.1f}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
