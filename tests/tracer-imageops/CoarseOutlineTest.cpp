// The pyramid's coarse pixels along an object's outline: a 2 x 2 block whose
// pixels lie on the object and on what lies behind it stands for the object
// alone. Averaged over both, the coarse pixel matched both surfaces in the
// filter and the rebuild and carried one's light onto the other (the sky or
// a distant floor brightened a box's outline; a red box tinted the white one
// behind it).

#include "DenoiserScratch.h"
#include "FeatureGuides.h"
#include "Pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace tracer::imageops {
namespace {

constexpr int kFine = 8, kCoarse = 4;
// The outline between columns 2 and 3: coarse column 1 straddles it.
constexpr int kOutline = 3, kStraddling = 1;

struct OutlineCase {
    std::string name;
    float frontDepth, backDepth;  // the back at kNoSurfaceDepth is the sky
    float backNormalX;            // 0: the back faces the camera as the front does
};
void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

class CoarseOutline : public testing::TestWithParam<OutlineCase> {};

TEST_P(CoarseOutline, StandsForTheFrontSurface) {
    const OutlineCase& c = GetParam();
    PyramidLevel fine, coarse;
    fine.resize(kFine, kFine);
    coarse.resize(kCoarse, kCoarse);
    GuidePlanes& g = fine.guides;
    FilterPlanes colour;
    colour.resize(fine.pixelCount());
    for (int y = 0; y < kFine; ++y)
        for (int x = 0; x < kFine; ++x) {
            const std::size_t i = std::size_t(y * kFine + x);
            const bool front = x < kOutline, sky = !front && c.backDepth < 0.f;
            g.nx[i] = front ? 0.f : c.backNormalX;
            g.nz[i] = front || sky ? (sky ? 0.f : 1.f) : 1.f - c.backNormalX;
            g.noSurface[i] = sky ? 1.f : 0.f;
            g.inverseNormalLength2[i] = 1.f / (g.nx[i] * g.nx[i] + g.nz[i] * g.nz[i] + g.noSurface[i] * g.noSurface[i]);
            g.depth[i] = front ? c.frontDepth : c.backDepth;
            colour.r[i] = front ? 0.9f : 0.2f;
            colour.g[i] = colour.b[i] = front ? 0.3f : 0.2f;
            colour.luminance[i] = luminance(colour.r[i], colour.g[i], colour.b[i]);
            colour.variance[i] = fine.inputVariance[i] = 0.01f;
        }
    computeDepthSlopes(fine);
    downsampleGuides(fine, coarse);
    downsampleColour(fine, colour, coarse);
    for (int cy = 0; cy < kCoarse; ++cy) {
        const std::size_t i = std::size_t(cy * kCoarse + kStraddling);
        EXPECT_FLOAT_EQ(coarse.guides.depth[i], c.frontDepth) << "row " << cy;
        EXPECT_FLOAT_EQ(coarse.ping.r[i], 0.9f) << "row " << cy;
        EXPECT_FLOAT_EQ(coarse.coarseInput.g[i], 0.3f) << "row " << cy;
        // Two pixels of the front surface: half the variance of one.
        EXPECT_FLOAT_EQ(coarse.inputVariance[i], 0.005f) << "row " << cy;
    }
}

INSTANTIATE_TEST_SUITE_P(Outlines, CoarseOutline,
                         testing::Values(OutlineCase{"BeforeAFarSurface", 2.f, 6.f, 0.f},
                                         OutlineCase{"BeforeANearSurface", 5.f, 5.5f, 0.f},
                                         OutlineCase{"BeforeASurfaceFacingElsewhere", 2.f, 6.f, 0.6f},
                                         OutlineCase{"BeforeTheSky", 2.f, kNoSurfaceDepth, 0.f},
                                         // One surface folding away at a crease: the block stands for
                                         // the face of its first pixel, which half of them show.
                                         OutlineCase{"AtACrease", 2.f, 2.f, 1.f}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
