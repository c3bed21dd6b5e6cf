// The pixels beside a crease (a wall meeting the floor, two walls meeting)
// or an object's outline. There the frame's rebuild interpolates them from
// coarse pixels of which some stand for the other surface, and those on
// their own surface lie over the edge, holding fewer of its samples or none:
// unfiltered, they showed as a dotted line along every room corner. They are
// averaged along the line of their own surface beside the edge.

#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tracer::imageops
