// The rebuild from the coarsest level keeps all of the finer level's detail
// and adds the bilinearly interpolated change the coarse passes made. With the
// coarse input compensated first, each coarse pixel's block of rebuilt pixels
// gains exactly that pixel's change, on one surface as on two: without it, a
// block gained 3/4 of its own change per axis and 1/8 of each neighbour's, and
// a quarter of the noise the coarse passes removed stayed as blotches.

#include "CoarseRebuild.h"
#include "DenoiserScratch.h"
#include "UpsamplingCompensation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

namespace tracer::imageops {
namespace {

constexpr int kCoarse = 8, kFine = 2 * kCoarse;

struct SurfaceCase {
    std::string name;
    int splitColumn;  // coarse columns from here on lie on a farther surface; kCoarse: one surface
};
void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }

// A level facing the camera, at depth 1 left of fine column `split` and 3 from it on.
void setFlatGuides(PyramidLevel& level, int split) {
    GuidePlanes& g = level.guides;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            const std::size_t i = std::size_t(y * level.width + x);
            g.nx[i] = 0.f, g.ny[i] = 0.f, g.nz[i] = 1.f, g.noSurface[i] = 0.f, g.inverseNormalLength2[i] = 1.f;
            g.depth[i] = x < split ? 1.f : 3.f, g.depthSlope[i] = 0.f;
        }
}

class CompensatedRebuild : public testing::TestWithParam<SurfaceCase> {};

TEST_P(CompensatedRebuild, GivesEachBlockItsCoarsePixelsChange) {
    const SurfaceCase& c = GetParam();
    PyramidLevel coarse, fine;
    coarse.resize(kCoarse, kCoarse);
    fine.resize(kFine, kFine);
    setFlatGuides(coarse, c.splitColumn);
    setFlatGuides(fine, 2 * c.splitColumn);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(0.f, 1.f);
    FilterPlanes filtered;
    filtered.resize(coarse.pixelCount());
    std::vector<float> change(coarse.pixelCount());
    for (std::size_t i = 0; i < coarse.pixelCount(); ++i) {
        // A noisy input, smoothed by the passes.
        coarse.coarseInput.r[i] = coarse.coarseInput.g[i] = coarse.coarseInput.b[i] = 0.5f + noise(rng);
        filtered.r[i] = filtered.g[i] = filtered.b[i] = filtered.luminance[i] = 1.f;
        change[i] = filtered.r[i] - coarse.coarseInput.r[i];
    }
    FilterPlanes out;
    out.resize(fine.pixelCount());
    std::vector<float> detail(fine.pixelCount());
    for (std::size_t i = 0; i < fine.pixelCount(); ++i) {
        detail[i] = out.r[i] = out.g[i] = out.b[i] = out.luminance[i] = noise(rng);
        fine.inputVariance[i] = 1.f;  // noisy: the rebuild skips nothing
    }
    std::array<Plane, 3> solve;
    for (Plane& p : solve) p.resize(coarse.pixelCount());
    compensateUpsampling(coarse, filtered, solve);
    addCoarseCorrection(coarse, filtered, fine, out, RebuildOptions{false, 0.f, false});
    for (int cy = 0; cy < kCoarse; ++cy)
        for (int cx = 0; cx < kCoarse; ++cx) {
            float gained = 0.f;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
                    const std::size_t i = std::size_t(y * kFine + x);
                    gained += 0.25f * (out.g[i] - detail[i]);
                }
            EXPECT_NEAR(gained, change[std::size_t(cy * kCoarse + cx)], 1e-4f) << "coarse pixel " << cx << ", " << cy;
        }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, CompensatedRebuild,
                         testing::Values(SurfaceCase{"OneSurface", kCoarse}, SurfaceCase{"TwoSurfaces", 3}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
