// The coarsest level's fit. Its pixels stand for 8 x 8 blocks of the frame,
// so its error is the denoised image's error after 8 x 8 averaging. On a
// wall whose light falls off smoothly, its weighted-average passes have to
// stop where neighbours differ by more than their small noise, and leave that
// noise; a plane fitted over a wide window follows the gradient and averages
// along it. A sharp shadow's edge (the visibility guide's step) must keep its
// step.

#include "CoarseFit.h"
#include "DenoiserScratch.h"
#include "EdgeAvoidingPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>

namespace tracer::imageops {
namespace {

constexpr int kWidth = 40, kHeight = 30;
// The noise the finer levels' passes left in the coarse input, and the noise
// its estimate claims: that of unfiltered block means, in the rendered rooms
// about ten times larger (median over the coarsest level).
constexpr float kNoise = 0.01f, kClaimedVariance = 10.f * kNoise * kNoise;

struct WallCase {
    std::string name;
    float slopeX, slopeY;  // light per coarse pixel
    int shadowColumn;      // columns from here on lie in shadow (visibility 0); kWidth: none
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

constexpr float kShadowShare = 0.8f;

float truth(const WallCase& c, int x, int y) {
    const float light = 0.5f + c.slopeX * float(x - kWidth / 2) + c.slopeY * float(y - kHeight / 2);
    return x < c.shadowColumn ? light : kShadowShare * light;
}

class CoarseFit : public testing::TestWithParam<WallCase> {
protected:
    // One flat wall facing the camera, its noisy input filtered by the
    // coarsest level's two passes as the denoiser runs them, then fitted.
    void SetUp() override {
        const WallCase& c = GetParam();
        level.resize(kWidth, kHeight);
        level.visibilityNoise = 1.f / (16.f * 64.f);
        GuidePlanes& g = level.guides;
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.f, kNoise);
        FilterPlanes& in = level.ping;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t(y * kWidth + x);
                g.nx[i] = g.ny[i] = g.noSurface[i] = 0.f, g.nz[i] = g.inverseNormalLength2[i] = g.depth[i] = 1.f;
                g.visibility[i] = x < c.shadowColumn ? 1.f : 0.f;
                const float v = truth(c, x, y) + noise(rng);
                in.r[i] = in.g[i] = in.b[i] = in.luminance[i] = v;
                level.coarseInput.r[i] = level.coarseInput.g[i] = level.coarseInput.b[i] = v;
                in.variance[i] = level.inputVariance[i] = kClaimedVariance;
            }
        edgeAvoidingPass(level, level.ping, level.pong, 1, 0.6f, RangeWeights::Paired);
        edgeAvoidingPass(level, level.pong, level.ping, 2, 0.6f, RangeWeights::Paired);
        scratch.resize(level.pixelCount());
        fitted = &fitCoarseLevel(level, level.ping, level.pong, scratch);
    }

    // The root-mean-square error of `planes` against the wall's light over
    // the columns [x0, x1), rows two pixels or more from the border.
    float rmsError(const FilterPlanes& planes, int x0, int x1) const {
        double sum = 0.0;
        int count = 0;
        for (int y = 2; y < kHeight - 2; ++y)
            for (int x = x0; x < x1; ++x) {
                const double e = planes.g[std::size_t(y * kWidth + x)] - truth(GetParam(), x, y);
                sum += e * e, ++count;
            }
        return float(std::sqrt(sum / count));
    }

    PyramidLevel level;
    CoarseFitScratch scratch;
    const FilterPlanes* fitted = nullptr;
};

TEST_P(CoarseFit, LeavesLessErrorThanThePassesOnAGradient) {
    // Away from the border, where a window is one-sided.
    const float passes = rmsError(level.ping, 2, kWidth - 2), fit = rmsError(*fitted, 2, kWidth - 2);
    EXPECT_LT(fit, 0.85f * passes) << "passes " << passes << ", fit " << fit;
}

using CoarseFitOverShadow = CoarseFit;

TEST_P(CoarseFitOverShadow, KeepsTheShadowsStep) {
    const WallCase& c = GetParam();
    // The columns either side of the edge hold their own side's light.
    for (int x : {c.shadowColumn - 2, c.shadowColumn - 1, c.shadowColumn, c.shadowColumn + 1}) {
        double error = 0.0, light = 0.0;
        for (int y = 2; y < kHeight - 2; ++y) {
            error += fitted->g[std::size_t(y * kWidth + x)] - truth(c, x, y);
            light += truth(c, x, y);
        }
        EXPECT_LT(std::fabs(error / light), 0.03) << "column " << x;
    }
}

const WallCase kShadowed[] = {{"FalloffWithShadow", 0.01f, 0.005f, 24}, {"ShadowAcrossFalloff", 0.f, 0.01f, 16}};

INSTANTIATE_TEST_SUITE_P(Walls, CoarseFit,
                         testing::Values(WallCase{"Falloff", 0.02f, 0.01f, kWidth}, WallCase{"FalloffAcross", 0.04f, 0.f, kWidth},
                                         WallCase{"FalloffDown", 0.f, -0.03f, kWidth}),
                         [](const testing::TestParamInfo<WallCase>& param) { return param.param.name; });
INSTANTIATE_TEST_SUITE_P(Walls, CoarseFitOverShadow, testing::ValuesIn(kShadowed),
                         [](const testing::TestParamInfo<WallCase>& param) { return param.param.name; });

// A wall seen at an angle, its depth rising along x: the fit's taps across
// the slope lie on the wall as much as those along it. Weighed by their
// depth difference from the centre alone, the taps along the slope counted
// about half, the window narrowed across it, and the fit's change drew
// streaks along the wall's rows of equal depth. Here a small excess two
// pixels along x and another two along y reach the centre alike.
TEST(CoarseFitOnSlantedWall, WeighsTapsAcrossAndAlongTheSlopeAlike) {
    constexpr int kSize = 15, kCentre = 7;
    constexpr float kDepthSlope = 0.05f, kExcess = 0.01f;
    auto responseTo = [&](int dx, int dy) {
        PyramidLevel level;
        level.resize(kSize, kSize);
        level.visibilityNoise = 1.f / (16.f * 64.f);
        GuidePlanes& g = level.guides;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::size_t i = std::size_t(y * kSize + x);
                g.nx[i] = g.ny[i] = g.noSurface[i] = 0.f, g.nz[i] = g.inverseNormalLength2[i] = g.visibility[i] = 1.f;
                g.depth[i] = 2.f + kDepthSlope * float(x), g.depthSlope[i] = kDepthSlope;
                const float v = 0.5f + (x == kCentre + dx && y == kCentre + dy ? kExcess : 0.f);
                level.ping.r[i] = level.ping.g[i] = level.ping.b[i] = level.ping.luminance[i] = v;
                level.coarseInput.r[i] = level.coarseInput.g[i] = level.coarseInput.b[i] = v;
                level.ping.variance[i] = level.inputVariance[i] = 1.f;
            }
        CoarseFitScratch scratch;
        scratch.resize(level.pixelCount());
        const FilterPlanes& fitted = fitCoarseLevel(level, level.ping, level.pong, scratch);
        return fitted.g[std::size_t(kCentre * kSize + kCentre)] - 0.5f;
    };
    const float along = responseTo(2, 0), across = responseTo(0, 2);
    ASSERT_GT(across, 0.f);
    EXPECT_NEAR(along / across, 1.f, 0.05f) << "along the slope " << along << ", across " << across;
}

}  // namespace
}  // namespace tracer::imageops
