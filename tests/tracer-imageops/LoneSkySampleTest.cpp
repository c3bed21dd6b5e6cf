// A light seen directly against the sky, its outline anti-aliased by the
// pixel filter, after 64 passes. A pixel beyond the outline whose filter tail
// caught the light once brings 1/64 of its radiance, many times its share:
// it must give that light back to the light it came from, keeping the frame's
// energy, whether its halves of the passes agree or not. Past the outline's
// middle a pixel keeps at most what the filter lets reach one step beyond its
// neighbour; a lone sample beside the light's own pixels, and a thin feature
// that gathered many more samples than that, stay as they came.

#include "ImageOperations.h"
#include "ToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tracer::imageops {
namespace {

constexpr int kSize = 48, kCentre = 24;
constexpr int kSamples = 64;
constexpr float kSky = 0.3f, kLight = 80.f;
constexpr float kFullRadius = 5.f, kOutlineRadius = 6.5f;  // the anti-aliased ring between them
constexpr float kRingCoverage = 0.3f;

// Every pixel grey: colour, and the means of all passes and of every second one.
struct SkyFrame {
    std::vector<float> color, linear, subset, albedo, normal, depth;

    SkyFrame()
        : color(std::size_t(kSize * kSize) * 4), linear(color.size()), subset(color.size()), albedo(std::size_t(kSize * kSize) * 3),
          normal(std::size_t(kSize * kSize) * 3, 0.f),
          depth(std::size_t(kSize * kSize), std::numeric_limits<float>::infinity()) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float r = std::hypot(float(x - kCentre), float(y - kCentre));
                const float coverage = r <= kFullRadius ? 1.f : r <= kOutlineRadius ? kRingCoverage : 0.f;
                set(x, y, kSky + coverage * (kLight - kSky), kSky + coverage * (kLight - kSky));
            }
    }

    // The pixel's mean of all passes and of the subset; its albedo, as for
    // every camera sample that finds no surface, is its colour.
    void set(int x, int y, float all, float subsetMean) {
        const std::size_t i = std::size_t(y * kSize + x);
        for (std::size_t c = 0; c < 3; ++c) {
            color[4 * i + c] = all;
            albedo[3 * i + c] = all;
        }
        for (std::size_t c = 0; c < 3; ++c) linear[4 * i + c] = all, subset[4 * i + c] = subsetMean;
        color[4 * i + 3] = linear[4 * i + 3] = subset[4 * i + 3] = 1.f;
    }

    // Linear, back through the tone curve where the frame is tone mapped.
    float at(int x, int y) const { return domain.toLinear(color[std::size_t(y * kSize + x) * 4 + 1]); }

    double total() const {
        double sum = 0.0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) sum += at(x, y);
        return sum;
    }

    FrameView view() {
        FrameView v{kSize, kSize, color.data(), albedo.data(), normal.data(), depth.data(), kSamples};
        v.linearColor = linear.data();
        v.subsetColor = subset.data();
        v.subsetSampleCount = kSamples / 2;
        v.toneMapping = toneMapping;
        return v;
    }

    void denoise() {
        FrameView v = view();
        Denoiser().apply(v);
    }

    // As the engine hands frames over: the colour display-referred (the light
    // itself clipped to white), the two means linear.
    void toneMap() {
        ToneMapperParams p;
        p.contrast = 1.1759f, p.shoulder = 0.9746f, p.hdrMax = 6.3704f, p.acesColor = false;
        FrameView v = view();
        applyToneMapper(p, v);
        toneMapping = v.toneMapping;
        domain = LinearDomain(toneMapping);
    }

    std::optional<ToneMapperParams> toneMapping;
    LinearDomain domain;
};

struct LoneSampleCase {
    std::string name;
    int x, y;
    int subsetHits, otherHits;  // camera samples that found the light, of 32 each
    enum Outcome { Stays, GivesItBack, GivesPartBack } outcome;
    bool toneMapped = false;
    float innerNeighbourCoverage = -1.f;  // of the pixel at x - 1, where not negative
};
void PrintTo(const LoneSampleCase& c, std::ostream* os) { *os << c.name; }

class LoneSkySample : public testing::TestWithParam<LoneSampleCase> {};

TEST_P(LoneSkySample, GoesBackToTheLightOnlyBeyondTheOutline) {
    const LoneSampleCase& c = GetParam();
    SkyFrame frame;
    const float perHit = (kLight - kSky) / float(kSamples);
    frame.set(c.x, c.y, kSky + perHit * float(c.subsetHits + c.otherHits), kSky + 2.f * perHit * float(c.subsetHits));
    if (c.innerNeighbourCoverage >= 0.f) {
        const float inner = kSky + c.innerNeighbourCoverage * (kLight - kSky);
        frame.set(c.x - 1, c.y, inner, inner);
    }
    if (c.toneMapped) frame.toneMap();
    const float before = frame.at(c.x, c.y);
    const double energy = frame.total();
    const SkyFrame untouched = frame;
    frame.denoise();
    switch (c.outcome) {
        case LoneSampleCase::Stays: EXPECT_NEAR(frame.at(c.x, c.y), before, 1e-4f * before); break;
        case LoneSampleCase::GivesItBack: EXPECT_LT(frame.at(c.x, c.y), kSky + 0.25f * perHit); break;
        case LoneSampleCase::GivesPartBack:
            EXPECT_LT(frame.at(c.x, c.y), before - 0.5f * perHit);
            EXPECT_GT(frame.at(c.x, c.y), kSky + perHit);
            break;
    }
    // (The tone curve clips the light itself: what it receives there is not seen.)
    if (!c.toneMapped) {
        EXPECT_NEAR(frame.total() / energy, 1.0, 1e-6);
    }
    // The light goes back into the light, hardly into the sky around.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (std::fabs(untouched.at(x, y) - kSky) < 1e-3f) {
                EXPECT_LT(frame.at(x, y), kSky + 0.05f * perHit) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Outline, LoneSkySample,
    testing::Values(
        // Two pixels out from the ring: the filter's tail sees under half a sample of the light.
        LoneSampleCase{"LuckyHitBeyondTheOutline", kCentre, kCentre + 8, 1, 0, LoneSampleCase::GivesItBack},
        LoneSampleCase{"TwoLuckyHitsInOneHalf", kCentre - 8, kCentre, 0, 2, LoneSampleCase::GivesItBack},
        LoneSampleCase{"LuckyHitInAToneMappedFrame", kCentre, kCentre + 8, 1, 0, LoneSampleCase::GivesItBack, true},
        // Both halves saw the light where no neighbour does: beyond the filter's reach.
        LoneSampleCase{"HitsInBothHalves", kCentre, kCentre + 8, 1, 1, LoneSampleCase::GivesItBack},
        // Beside the light's full pixels: one sample may be its true share.
        LoneSampleCase{"LoneHitOnTheOutline", kCentre + 6, kCentre, 1, 0, LoneSampleCase::Stays},
        // One step beyond the ring (30% covered) the filter lets under 1.7 samples reach.
        LoneSampleCase{"ThreeHitsBesideTheRing", kCentre + 7, kCentre, 2, 1, LoneSampleCase::GivesPartBack},
        // Far more than counting noise beyond that bound: a thin light the outline does not explain.
        LoneSampleCase{"ManyHitsBesideTheRing", kCentre + 7, kCentre, 12, 12, LoneSampleCase::Stays},
        // Inside the outline's middle (the neighbour 70% covered: a light's darker limb) the bound does not judge.
        LoneSampleCase{"BesideANearlyCoveredPixel", kCentre + 7, kCentre, 10, 10, LoneSampleCase::Stays, false, 0.7f}),
    [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace tracer::imageops
