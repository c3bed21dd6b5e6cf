// The pixels beside a crease (a wall meeting the floor, two walls meeting)
// or an object's outline. There the frame's rebuild interpolates them from
// coarse pixels of which some stand for the other surface, and those on
// their own surface lie over the edge, holding fewer of its samples or none:
// unfiltered, they showed as a dotted line along every room corner. They are
// averaged along the line of their own surface beside the edge, and so are
// the first coarse level's pixels over the edge, whose noise the rebuild
// would otherwise copy into the frame's first row beside it.

#include "DenoiserScratch.h"
#include "FeatureGuides.h"
#include "ImageOperations.h"
#include "Pyramid.h"
#include "SyntheticFrame.h"
#include "UnmatchedPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

using testing_support::Rgb;
using testing_support::rmsError;
using testing_support::SyntheticFrame;

constexpr int kSize = 96;
constexpr float kWallLight = 0.5f, kFloorLight = 0.6f;

struct EdgeCase {
    std::string name;
    bool vertical;  // the edge runs down the columns (a wall meeting a wall)
    int edge;       // the first pixel of the second surface
    bool outline;   // the second surface lies behind the first (an outline), else they meet at a crease
    // The largest ratio of the error beside the edge to that 4 to 12 pixels
    // from it (left as the rebuild made them: 1.62 along a row, 1.90 down the
    // columns; averaged along the edge 1.47 and 1.73).
    float errorRatio;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// A frame of two flat surfaces meeting at the case's edge, each lit evenly,
// denoised from 30 samples of noisy light that the frame buffer measures.
SyntheticFrame denoisedEdge(const EdgeCase& c, std::uint32_t seed) {
    SyntheticFrame frame(kSize, kSize);
    auto second = [&c](int x, int y) { return (c.vertical ? x : y) >= c.edge; };
    frame.setAlbedo([](int, int) { return Rgb{0.7f, 0.7f, 0.65f}; });
    frame.setNormal([&](int x, int y) {
        if (c.outline || !second(x, y)) return Rgb{0.f, 0.f, 1.f};
        return c.vertical ? Rgb{1.f, 0.f, 0.f} : Rgb{0.f, 1.f, 0.f};
    });
    frame.setDepth([&](int x, int y) { return c.outline && second(x, y) ? 9.f : 4.f; });
    frame.setIrradiance([&](int x, int y) { return second(x, y) ? kFloorLight : kWallLight; });
    frame.addMeasuredRelativeNoise(0.3f, seed);
    FrameView view = frame.view(30);
    Denoiser().apply(view);
    return frame;
}

class DenoiserEdgeLine : public testing::TestWithParam<EdgeCase> {};

TEST_P(DenoiserEdgeLine, IsAsCleanAsTheSurfacesBesideIt) {
    const EdgeCase& c = GetParam();
    auto distance = [&c](int x, int y) { return (c.vertical ? x : y) - c.edge; };
    // The pixel either side of the edge, and those 4 to 12 pixels from it.
    auto atEdge = [&](int x, int y) { return distance(x, y) == -1 || distance(x, y) == 0; };
    auto inside = [&](int x, int y) { return (distance(x, y) >= 4 || distance(x, y) <= -5) && std::abs(distance(x, y)) <= 12; };
    float edgeError = 0.f, insideError = 0.f;
    for (std::uint32_t seed : {1u, 2u}) {
        const SyntheticFrame frame = denoisedEdge(c, seed);
        edgeError += rmsError(frame.color, frame.clean, atEdge, kSize);
        insideError += rmsError(frame.color, frame.clean, inside, kSize);
    }
    // What stays is mostly the noise of the coarse pixels over the edge,
    // which runs along it.
    EXPECT_LT(edgeError, c.errorRatio * insideError) << "at the edge " << edgeError / 2.f << ", inside " << insideError / 2.f;
}

INSTANTIATE_TEST_SUITE_P(Edges, DenoiserEdgeLine,
                         testing::Values(EdgeCase{"FloorMeetingAWall", false, 49, false, 1.55f},
                                         EdgeCase{"WallsMeeting", true, 49, false, 1.81f},
                                         EdgeCase{"Outline", true, 49, true, 1.81f}),
                         [](const auto& testCase) { return testCase.param.name; });

// The first coarse level over a floor meeting a wall at the frame's row
// kCoarseCrease: its row kCoarseCrease / 2 averages two rows of each, stands
// for the wall and holds half the wall's samples there, so it carries more
// noise than the rows beside it. Its rows hold more blocks than one chunk
// of the block tests, and an odd width cuts the last block.
constexpr int kCoarseFrameWidth = 161, kCoarseFrameHeight = 32, kCoarseCrease = 17, kCutRow = kCoarseCrease / 2;
constexpr float kCoarseWall = 0.5f, kCoarseFloor = 0.8f;

struct CoarseCrease {
    PyramidLevel frame, level;
    FilterPlanes in, out;
    float truth(int y) const { return 2 * y < kCoarseCrease ? kCoarseWall : kCoarseFloor; }
    std::size_t at(int x, int y) const { return std::size_t(y) * std::size_t(level.width) + std::size_t(x); }
    // The root mean square error of coarse row y in `planes`, where the
    // line may reach its full length either side.
    float rowError(const FilterPlanes& planes, int y) const {
        float sum = 0.f;
        for (int x = kUnmatchedPixelsReach; x < level.width - kUnmatchedPixelsReach; ++x)
            sum += (planes.r[at(x, y)] - truth(y)) * (planes.r[at(x, y)] - truth(y));
        return std::sqrt(sum / float(level.width - 2 * kUnmatchedPixelsReach));
    }
};

CoarseCrease filteredCoarseCrease() {
    CoarseCrease c;
    c.frame.resize(kCoarseFrameWidth, kCoarseFrameHeight);
    GuidePlanes& g = c.frame.guides;
    for (int y = 0; y < kCoarseFrameHeight; ++y)
        for (int x = 0; x < kCoarseFrameWidth; ++x) {
            const std::size_t i = std::size_t(y * kCoarseFrameWidth + x);
            const bool floor = y >= kCoarseCrease;
            g.ny[i] = floor ? 1.f : 0.f;
            g.nz[i] = floor ? 0.f : 1.f;
            g.inverseNormalLength2[i] = 1.f;
            g.depth[i] = 4.f;
        }
    computeDepthSlopes(c.frame);
    c.level.resize((kCoarseFrameWidth + 1) / 2, kCoarseFrameHeight / 2);
    downsampleGuides(c.frame, c.level);
    c.level.visibilityNoise = 1.f / 64.f;
    // Every coarse pixel noisy, those over the crease twice as much.
    const std::size_t pixels = c.level.pixelCount();
    c.in.resize(pixels), c.out.resize(pixels);
    std::uint32_t state = 12345u;
    for (int y = 0; y < c.level.height; ++y)
        for (int x = 0; x < c.level.width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float amplitude = y == kCutRow ? 0.1f : 0.05f;
            const float noise = amplitude * (float(state >> 8) / float(1u << 24) * 2.f - 1.f);
            const std::size_t i = c.at(x, y);
            c.in.r[i] = c.in.g[i] = c.in.b[i] = c.in.luminance[i] = c.truth(y) + noise;
            c.in.variance[i] = amplitude * amplitude / 3.f;
        }
    filterCoarseEdgePixels(c.frame, c.level, c.in, c.out, 0, c.level.height);
    return c;
}

TEST(CoarseEdgeLine, TheCoarsePixelsOverACreaseAreAveragedAlongIt) {
    const CoarseCrease c = filteredCoarseCrease();
    const float before = c.rowError(c.in, kCutRow), after = c.rowError(c.out, kCutRow);
    EXPECT_LT(after, 0.75f * before) << "before " << before << ", after " << after;
    // Along its own surface alone: the wall's level stays.
    float mean = 0.f;
    for (int x = 0; x < c.level.width; ++x) mean += c.out.r[c.at(x, kCutRow)];
    EXPECT_NEAR(mean / float(c.level.width), kCoarseWall, 0.01f);
    // Each of them where the line reaches its full length either side.
    for (int x = kUnmatchedPixelsReach; x < c.level.width - kUnmatchedPixelsReach; ++x)
        EXPECT_NE(c.out.r[c.at(x, kCutRow)], c.in.r[c.at(x, kCutRow)]) << x;
}

TEST(CoarseEdgeLine, LeavesThePixelsNotOverAnEdgeAsTheyAre) {
    const CoarseCrease c = filteredCoarseCrease();
    // The floor's first coarse row lies beside the edge too, but each of its
    // pixels holds four of the floor's samples.
    for (int y = 0; y < c.level.height; ++y) {
        if (y == kCutRow) continue;
        for (int x = 0; x < c.level.width; ++x) {
            const std::size_t i = c.at(x, y);
            ASSERT_EQ(c.out.r[i], c.in.r[i]) << x << ", " << y;
            ASSERT_EQ(c.out.luminance[i], c.in.luminance[i]) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace tracer::imageops
