#include "AllocationCounter.h"
#include "ImageOperations.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>
#include <ostream>
#include <limits>
#include <string>

namespace tracer::imageops {
namespace {

using testing_support::Rgb;
using testing_support::rmsError;
using testing_support::SyntheticFrame;

constexpr int kSize = 64;
constexpr int kLowSampleCount = 16;

auto everywhere = [](int, int) { return true; };

void denoise(SyntheticFrame& frame, int sampleCount, bool withGuides = true) {
    Denoiser denoiser;
    FrameView view = frame.view(sampleCount, withGuides);
    denoiser.apply(view);
}

TEST(Denoiser, FlattensNoiseOnAFlatSurface) {
    for (bool withGuides : {true, false}) {
        SyntheticFrame frame(kSize, kSize);
        frame.setAlbedo([](int, int) { return Rgb{0.6f, 0.5f, 0.4f}; });
        frame.setIrradiance([](int, int) { return 0.8f; });
        frame.addRelativeNoise(0.3f, 7);
        const float before = rmsError(frame.color, frame.clean, everywhere, kSize);
        denoise(frame, kLowSampleCount, withGuides);
        const float after = rmsError(frame.color, frame.clean, everywhere, kSize);
        EXPECT_LT(after, before / 8.f) << "guides " << withGuides << ": rms " << before << " -> " << after;
    }
}

// Where the frame buffer measures each pixel's noise, the filter goes by it:
// shading finer than the image's own noise estimate can tell from noise
// (stripes one pixel wide) stays where the passes agree on it, and stays
// apart from noise the passes disagree on, which is still flattened.
struct MeasuredNoiseCase {
    std::string name;
    bool stripes;
    float relativeStddev;
    float maxErrorShare;  // of the error before filtering, or of the stripes' contrast when noise-free
};
void PrintTo(const MeasuredNoiseCase& c, std::ostream* os) { *os << c.name; }

class DenoiserMeasuredNoise : public testing::TestWithParam<MeasuredNoiseCase> {};

TEST_P(DenoiserMeasuredNoise, FiltersByTheMeasuredNoise) {
    const MeasuredNoiseCase& c = GetParam();
    SyntheticFrame frame(kSize, kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.6f, 0.5f, 0.4f}; });
    frame.setIrradiance([&](int x, int) { return c.stripes && x % 2 ? 0.5f : 0.8f; });
    frame.addMeasuredRelativeNoise(c.relativeStddev, 11);
    const float before = c.relativeStddev > 0.f ? rmsError(frame.color, frame.clean, everywhere, kSize) : 0.15f;
    denoise(frame, kLowSampleCount);
    const float after = rmsError(frame.color, frame.clean, everywhere, kSize);
    EXPECT_LT(after, c.maxErrorShare * before) << "rms " << before << " -> " << after;
}

INSTANTIATE_TEST_SUITE_P(Frames, DenoiserMeasuredNoise,
                         testing::Values(MeasuredNoiseCase{"ConvergedStripes", true, 0.f, 0.01f},
                                         MeasuredNoiseCase{"NoisyFlatSurface", false, 0.3f, 0.125f}),
                         [](const auto& testCase) { return testCase.param.name; });

// Two surfaces whose colours differ by less than the noise: only the guide
// tells them apart, so any bleeding across the edge shows in the columns next
// to it.
struct GuideEdgeCase {
    std::string name;
    void (*shapeRightHalf)(SyntheticFrame&);
};
void PrintTo(const GuideEdgeCase& c, std::ostream* os) { *os << c.name; }

class DenoiserGuideEdge : public testing::TestWithParam<GuideEdgeCase> {};

TEST_P(DenoiserGuideEdge, KeepsTheEdgeSharp) {
    SyntheticFrame frame(kSize, kSize);
    GetParam().shapeRightHalf(frame);
    const int edge = kSize / 2;
    frame.setIrradiance([edge](int x, int) { return x < edge ? 0.45f : 0.55f; });
    frame.addRelativeNoise(0.15f, 11);
    denoise(frame, kLowSampleCount);
    for (int column : {edge - 1, edge}) {
        const auto inColumn = [column](int x, int) { return x == column; };
        EXPECT_LT(rmsError(frame.color, frame.clean, inColumn, kSize), 0.02f) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Guides, DenoiserGuideEdge,
    testing::Values(GuideEdgeCase{"NormalCrease",
                                  [](SyntheticFrame& f) {
                                      f.setNormal([](int x, int) {
                                          return x < kSize / 2 ? Rgb{0.f, 0.f, 1.f} : Rgb{1.f, 0.f, 0.f};
                                      });
                                  }},
                    GuideEdgeCase{"DepthStep",
                                  [](SyntheticFrame& f) {
                                      f.setDepth([](int x, int y) { return x < kSize / 2 ? 2.f + 0.01f * y : 5.f; });
                                  }},
                    GuideEdgeCase{"Background",
                                  [](SyntheticFrame& f) {
                                      f.setNormal([](int x, int) {
                                          return x < kSize / 2 ? Rgb{0.f, 0.f, 1.f} : Rgb{0.f, 0.f, 0.f};
                                      });
                                      f.setDepth([](int x, int) {
                                          return x < kSize / 2 ? 3.f : std::numeric_limits<float>::infinity();
                                      });
                                  }}),
    [](const auto& c) { return c.param.name; });

TEST(Denoiser, KeepsAlbedoTextureWhileRemovingNoise) {
    SyntheticFrame frame(kSize, kSize);
    const auto dark = [](int x, int y) { return ((x / 2) + (y / 2)) % 2 == 0; };
    frame.setAlbedo([&](int x, int y) { return dark(x, y) ? Rgb{0.2f, 0.2f, 0.2f} : Rgb{0.8f, 0.7f, 0.6f}; });
    frame.setIrradiance([](int, int) { return 1.f; });
    frame.addRelativeNoise(0.25f, 3);
    const float before = rmsError(frame.color, frame.clean, everywhere, kSize);
    denoise(frame, kLowSampleCount);
    // Filtering the texture itself would smear the 2-pixel checks to their mean;
    // filtering only within a check would leave most of the noise.
    EXPECT_LT(rmsError(frame.color, frame.clean, dark, kSize), 0.02f);
    EXPECT_LT(rmsError(frame.color, frame.clean, [&](int x, int y) { return !dark(x, y); }, kSize), 0.04f);
    EXPECT_LT(rmsError(frame.color, frame.clean, everywhere, kSize), before / 5.f);
}

ToneMapperParams engineToneMapping() {
    ToneMapperParams p;
    p.contrast = 1.1759f, p.shoulder = 0.9746f, p.hdrMax = 6.3704f, p.acesColor = false;
    return p;
}

// Averaging tone-mapped noise underestimates: the curve bends, so the mean of
// the mapped values lies below the mapped mean. Filtering behind the curve
// keeps the level.
TEST(Denoiser, FiltersToneMappedNoiseWithoutDarkening) {
    for (const ToneMapperParams& mapping : {engineToneMapping(), ToneMapperParams{}}) {
        SyntheticFrame frame(kSize, kSize);
        frame.setAlbedo([](int, int) { return Rgb{0.5f, 0.5f, 0.5f}; });
        frame.setIrradiance([](int, int) { return 1.f; });
        frame.addSparseLightNoise(kLowSampleCount, 0.15f, 21);
        frame.toneMap(mapping);
        const float before = rmsError(frame.color, frame.clean, everywhere, kSize);
        denoise(frame, kLowSampleCount);
        double mean = 0.0;
        for (std::size_t i = 0; i < frame.color.size(); i += 4) mean += frame.color[i];
        mean /= double(frame.color.size() / 4);
        EXPECT_NEAR(mean, frame.clean[0], 0.01) << "aces " << mapping.acesColor;
        EXPECT_LT(rmsError(frame.color, frame.clean, everywhere, kSize), before / 8.f);
    }
}

TEST(Denoiser, ConvergesToTheRawImageAsSamplesGrow) {
    SyntheticFrame noisy(kSize, kSize);
    noisy.setIrradiance([](int x, int y) { return 0.2f + 0.6f * float((x / 8 + y / 8) % 2); });
    noisy.addRelativeNoise(0.2f, 5);
    float previous = std::numeric_limits<float>::infinity();
    float first = 0.f;
    for (int samples : {16, 256, 4096, 65536, 1 << 24}) {
        SyntheticFrame frame = noisy;
        denoise(frame, samples);
        const float change = rmsError(frame.color, noisy.color, everywhere, kSize);
        if (samples == 16) first = change;
        EXPECT_LT(change, previous) << samples << " samples";
        previous = change;
    }
    EXPECT_LT(previous, first * 1e-3f);
}

// Noise-free inputs must come back as they went in: any difference is bias,
// and around the bright square it would be a halo.
struct NoiseFreeCase {
    std::string name;
    void (*build)(SyntheticFrame&);
};
void PrintTo(const NoiseFreeCase& c, std::ostream* os) { *os << c.name; }

class DenoiserNoiseFree : public testing::TestWithParam<NoiseFreeCase> {};

TEST_P(DenoiserNoiseFree, LeavesTheImageUnchanged) {
    SyntheticFrame frame(kSize, kSize);
    GetParam().build(frame);
    denoise(frame, 1);
    for (std::size_t i = 0; i < frame.color.size(); ++i)
        ASSERT_NEAR(frame.color[i], frame.clean[i], 1e-4f * (1.f + frame.clean[i])) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Images, DenoiserNoiseFree,
    testing::Values(NoiseFreeCase{"Constant", [](SyntheticFrame& f) { f.setIrradiance([](int, int) { return 0.5f; }); }},
                    NoiseFreeCase{"ConstantLightOnTexture",
                                  [](SyntheticFrame& f) {
                                      f.setAlbedo([](int x, int y) {
                                          return Rgb{0.1f + 0.01f * float(x), 0.9f - 0.01f * float(y), 0.5f};
                                      });
                                      f.setIrradiance([](int, int) { return 2.f; });
                                  }},
                    NoiseFreeCase{"ConstantOnCurvedGeometry",
                                  [](SyntheticFrame& f) {
                                      f.setNormal([](int x, int y) {
                                          return Rgb{std::sin(0.1f * float(x)), std::cos(0.1f * float(x)), 0.01f * float(y)};
                                      });
                                      f.setDepth([](int x, int y) { return 1.f + 0.05f * float(x * y % 7); });
                                      f.setIrradiance([](int, int) { return 0.3f; });
                                  }},
                    NoiseFreeCase{"ToneMappedRamp",
                                  [](SyntheticFrame& f) {
                                      // Up to twice hdrMax, so clipped pixels take part too.
                                      f.setIrradiance([](int x, int y) { return 0.2f * float(x) + 0.001f * float(y); });
                                      f.toneMap(engineToneMapping());
                                  }},
                    NoiseFreeCase{"BrightSquare",
                                  [](SyntheticFrame& f) {
                                      f.setIrradiance([](int x, int y) {
                                          const bool inside = x >= 20 && x < 44 && y >= 20 && y < 44;
                                          return inside ? 40.f : 0.05f;
                                      });
                                  }}),
    [](const auto& c) { return c.param.name; });

TEST(Denoiser, SurvivesBadPixelsAndOddSizes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{17, 5}}) {
        SyntheticFrame frame(w, h);
        frame.setIrradiance([](int, int) { return 0.5f; });
        frame.color[0] = nan;
        frame.color[std::size_t(w * h - 1) * 4 + 1] = inf;
        frame.albedo[0] = nan;
        frame.normal[1] = inf;
        frame.depth[0] = -inf;
        frame.color[3] = 0.25f;
        denoise(frame, 1);
        for (std::size_t i = 0; i < frame.color.size(); ++i)
            ASSERT_TRUE(std::isfinite(frame.color[i])) << w << "x" << h << " element " << i;
        EXPECT_EQ(frame.color[3], 0.25f) << "alpha untouched";
    }
}

// Pixels whose luminance is below zero (noise around black from a signed
// estimator) must not poison the frame: one such pixel among measured noise
// once turned the whole frame into NaN.
TEST(Denoiser, StaysFiniteWhereColoursGoBelowZero) {
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([](int, int) { return 0.5f; });
    frame.addMeasuredRelativeNoise(0.6f, 3);
    ASSERT_TRUE(std::any_of(frame.color.begin(), frame.color.end(), [](float v) { return v < 0.f; }));
    denoise(frame, kLowSampleCount);
    EXPECT_TRUE(std::all_of(frame.color.begin(), frame.color.end(), [](float v) { return std::isfinite(v); }));
}

TEST(Denoiser, AllocatesNothingOnceTheFrameSizeIsKnown) {
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([](int x, int) { return 0.1f * float(x % 7); });
    frame.addRelativeNoise(0.2f, 13);
    frame.toneMap(engineToneMapping());
    Denoiser denoiser;
    FrameView view = frame.view(kLowSampleCount);
    denoiser.apply(view);  // sizes the scratch buffers
    const std::size_t before = testing_support::allocationCount();
    denoiser.apply(view);
    EXPECT_EQ(testing_support::allocationCount(), before);
}

// State kept between frames (scratch sized for one frame, the inverse of one
// tone curve) must never leak into a frame that differs.
TEST(Denoiser, ReusedAcrossSizesAndToneMappingsMatchesAFreshOne) {
    SyntheticFrame wide(24, 8), tall(8, 24);
    for (SyntheticFrame* f : {&wide, &tall}) {
        f->setIrradiance([](int x, int y) { return 0.5f * float(x % 5 + y % 3); });
        f->addRelativeNoise(0.2f, 9);
    }
    SyntheticFrame wideLibraryCurve = wide;
    wideLibraryCurve.toneMap(ToneMapperParams{});
    wide.toneMap(engineToneMapping());
    SyntheticFrame expected = wide;
    denoise(expected, 4);

    Denoiser reused;
    SyntheticFrame first = wideLibraryCurve, second = tall, third = wide;
    for (SyntheticFrame* f : {&first, &second, &third}) {
        FrameView view = f->view(4);
        reused.apply(view);
    }
    EXPECT_EQ(third.color, expected.color);
}

// Ground below a horizon and sky above it: what lies far from every surface
// is not worked on.
void showGroundBelow(SyntheticFrame& frame, int horizon) {
    frame.setNormal([horizon](int, int y) { return y < horizon ? Rgb{0.f, 1.f, 0.f} : Rgb{0.f, 0.f, 0.f}; });
    frame.setDepth([horizon](int, int y) { return y < horizon ? 10.f - 0.1f * float(y) : std::numeric_limits<float>::infinity(); });
}

// The sky, far from every surface, leaves the denoiser exactly as it came
// (not even through the tone curve and back), while the ground is filtered.
TEST(Denoiser, LeavesTheBackgroundFarFromSurfacesAsItCame) {
    SyntheticFrame frame(kSize, kSize);
    showGroundBelow(frame, 16);
    frame.setIrradiance([](int x, int y) { return y < 16 ? 0.4f : 0.3f + 0.01f * float(x); });
    frame.addRelativeNoise(0.2f, 3);
    frame.toneMap(engineToneMapping());
    const std::vector<float> before = frame.color;
    denoise(frame, kLowSampleCount);
    const std::size_t skyStart = std::size_t(48 * kSize) * 4;
    EXPECT_TRUE(std::equal(frame.color.begin() + std::ptrdiff_t(skyStart), frame.color.end(), before.begin() + std::ptrdiff_t(skyStart)));
    const auto ground = [](int, int y) { return y < 12; };
    SyntheticFrame noisy = frame;
    noisy.color = before;
    EXPECT_LT(rmsError(frame.color, frame.clean, ground, kSize), 0.5f * rmsError(noisy.color, frame.clean, ground, kSize));
}

// Where the frame's surfaces lie changes from frame to frame (the view
// moves): what an earlier frame left outside the regions now worked on must
// not reach the result.
TEST(Denoiser, ReusedAsTheSurfacesMoveMatchesAFreshOne) {
    SyntheticFrame earlier(kSize, kSize), later(kSize, kSize);
    showGroundBelow(earlier, 48);
    showGroundBelow(later, 12);
    for (SyntheticFrame* f : {&earlier, &later}) {
        f->setIrradiance([](int x, int y) { return 0.2f + 0.01f * float(x + y); });
        f->addRelativeNoise(0.3f, 21);
    }
    SyntheticFrame expected = later;
    denoise(expected, kLowSampleCount);
    Denoiser reused;
    for (SyntheticFrame* f : {&earlier, &later}) {
        FrameView view = f->view(kLowSampleCount);
        reused.apply(view);
    }
    EXPECT_EQ(later.color, expected.color);
}

// Where a row's work region changes, only the pixels that left it are
// cleared: the rest outside it must already hold what a fresh denoiser's
// planes hold there, however the regions moved over the frames before.
struct BoxPlacement {
    int left, right, top, bottom;  // the box's columns [left, right) and rows [top, bottom); sky elsewhere
};
struct MovingSurfaceCase {
    std::string name;
    std::vector<BoxPlacement> frames;
};
void PrintTo(const MovingSurfaceCase& c, std::ostream* os) { *os << c.name; }

class DenoiserMovingSurfaces : public testing::TestWithParam<MovingSurfaceCase> {};

TEST_P(DenoiserMovingSurfaces, ReusedMatchesAFreshOne) {
    constexpr int kWide = 160, kHigh = 64;
    const std::vector<BoxPlacement>& placements = GetParam().frames;
    std::vector<SyntheticFrame> frames;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const BoxPlacement b = placements[i];
        const auto inside = [b](int x, int y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; };
        SyntheticFrame& f = frames.emplace_back(kWide, kHigh);
        f.setNormal([inside](int x, int y) { return inside(x, y) ? Rgb{0.f, 0.f, 1.f} : Rgb{0.f, 0.f, 0.f}; });
        f.setDepth([inside](int x, int y) { return inside(x, y) ? 5.f + 0.01f * float(x) : std::numeric_limits<float>::infinity(); });
        f.setIrradiance([](int x, int y) { return 0.2f + 0.01f * float(x + y); });
        f.addRelativeNoise(0.3f, std::uint32_t(31 + i));
    }
    SyntheticFrame expected = frames.back();
    denoise(expected, kLowSampleCount);
    Denoiser reused;
    for (SyntheticFrame& f : frames) {
        FrameView view = f.view(kLowSampleCount);
        reused.apply(view);
    }
    EXPECT_EQ(frames.back().color, expected.color);
}

INSTANTIATE_TEST_SUITE_P(
    Views, DenoiserMovingSurfaces,
    testing::Values(MovingSurfaceCase{"MovesRight", {{20, 40, 10, 40}, {70, 90, 10, 40}}},
                    MovingSurfaceCase{"Shrinks", {{10, 150, 5, 60}, {60, 80, 24, 34}}},
                    MovingSurfaceCase{"Grows", {{60, 80, 24, 34}, {10, 150, 5, 60}}},
                    MovingSurfaceCase{"MovesDownThenBack", {{30, 60, 4, 20}, {40, 70, 30, 50}, {30, 60, 4, 20}}},
                    MovingSurfaceCase{"DriftsLeftThenRight", {{90, 110, 10, 50}, {84, 104, 12, 52}, {78, 98, 10, 50}, {95, 115, 8, 48}}}),
    [](const testing::TestParamInfo<MovingSurfaceCase>& param) { return param.param.name; });

// A pixel on a crease averages the two faces' normals. It must be filtered
// with both faces like any other pixel, or the crease stays a dotted line of
// noise (the corners of a room).
TEST(Denoiser, FiltersPixelsOnACreaseLikeTheFacesBesideIt) {
    SyntheticFrame frame(kSize, kSize);
    const int crease = kSize / 2;
    frame.setNormal([crease](int x, int) {
        if (x == crease) return Rgb{0.5f, 0.f, 0.5f};  // half of each face
        return x < crease ? Rgb{0.f, 0.f, 1.f} : Rgb{1.f, 0.f, 0.f};
    });
    frame.setIrradiance([](int, int) { return 0.5f; });
    frame.addRelativeNoise(0.3f, 17);
    denoise(frame, kLowSampleCount);
    const float onCrease = rmsError(frame.color, frame.clean, [crease](int x, int) { return x == crease; }, kSize);
    const float onFaces = rmsError(frame.color, frame.clean, [crease](int x, int) { return x != crease; }, kSize);
    EXPECT_LT(onCrease, 2.f * onFaces) << "crease " << onCrease << ", faces " << onFaces;
}

// Two faces of different light meeting at a crease (a box's sunlit top and
// its shaded side): the coarse pixels over the crease must stand for one face
// each, not for the average of both, or the shaded face's pixels along the
// crease take on the lit face's light (a bright line along every box edge,
// which no averaging over the image takes away).
TEST(Denoiser, KeepsEachFaceOfACreaseAtItsOwnLevel) {
    // The crease between columns 32 and 33: coarse blocks of every level straddle it.
    constexpr int kCrease = kSize / 2 + 1;
    constexpr float kLit = 1.f, kShaded = 0.2f;
    double shadedError = 0.0, litError = 0.0;
    for (std::uint32_t seed : {3u, 4u, 5u, 6u}) {
        SyntheticFrame frame(kSize, kSize);
        frame.setNormal([](int x, int) { return x < kCrease ? Rgb{0.f, 0.f, 1.f} : Rgb{1.f, 0.f, 0.f}; });
        frame.setIrradiance([](int x, int) { return x < kCrease ? kLit : kShaded; });
        frame.addRelativeNoise(0.3f, seed);
        denoise(frame, kLowSampleCount);
        // The mean error of the two columns on either side of the crease.
        for (int y = 0; y < kSize; ++y)
            for (int x = kCrease - 2; x < kCrease + 2; ++x) {
                const std::size_t i = std::size_t(y * kSize + x) * 4 + 1;
                (x < kCrease ? litError : shadedError) += (frame.color[i] - frame.clean[i]) / frame.clean[i];
            }
    }
    const double pixels = 4.0 * 2.0 * kSize;
    EXPECT_LT(std::fabs(shadedError / pixels), 0.03) << "shaded side off by " << shadedError / pixels;
    EXPECT_LT(std::fabs(litError / pixels), 0.03) << "lit side off by " << litError / pixels;
}

// Fireflies: a few pixels that caught a rare, very bright path. The denoised
// frame must show no isolated pixel brighter than 4 times the median of its
// 5 x 5 neighbourhood, and keep the frame's energy: spreading the excess, not
// clipping it away.
struct OutlierCase {
    std::string name;
    std::vector<std::pair<int, int>> pixels;
    float brightness;  // times the surface's own level
};
void PrintTo(const OutlierCase& c, std::ostream* os) { *os << c.name; }

class DenoiserOutliers : public testing::TestWithParam<OutlierCase> {};

float pixelLuminance(const std::vector<float>& rgba, int x, int y) {
    const std::size_t i = std::size_t(y * kSize + x) * 4;
    return 0.2126f * rgba[i] + 0.7152f * rgba[i + 1] + 0.0722f * rgba[i + 2];
}

int isolatedBrightPixels(const std::vector<float>& rgba) {
    int count = 0;
    for (int y = 2; y < kSize - 2; ++y)
        for (int x = 2; x < kSize - 2; ++x) {
            std::vector<float> window;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) window.push_back(pixelLuminance(rgba, x + dx, y + dy));
            std::nth_element(window.begin(), window.begin() + 12, window.end());
            if (pixelLuminance(rgba, x, y) > 4.f * window[12]) ++count;
        }
    return count;
}

double meanLuminance(const std::vector<float>& rgba) {
    double sum = 0.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) sum += pixelLuminance(rgba, x, y);
    return sum / double(kSize * kSize);
}

TEST_P(DenoiserOutliers, SpreadsThemKeepingTheMean) {
    constexpr int kSamples = 64;
    SyntheticFrame frame(kSize, kSize);
    frame.setAlbedo([](int, int) { return Rgb{0.7f, 0.6f, 0.5f}; });
    frame.setIrradiance([](int, int) { return 0.4f; });
    frame.addRelativeNoise(0.1f, 29);
    for (const auto& [x, y] : GetParam().pixels)
        for (int c = 0; c < 3; ++c) frame.color[std::size_t(y * kSize + x) * 4 + std::size_t(c)] *= GetParam().brightness;
    const double before = meanLuminance(frame.color);
    ASSERT_GT(isolatedBrightPixels(frame.color), 0);
    denoise(frame, kSamples);
    EXPECT_EQ(isolatedBrightPixels(frame.color), 0);
    EXPECT_NEAR(meanLuminance(frame.color) / before, 1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Fireflies, DenoiserOutliers,
    testing::Values(OutlierCase{"One", {{30, 30}}, 60.f}, OutlierCase{"OneVeryBright", {{20, 40}}, 3000.f},
                    OutlierCase{"AdjacentPair", {{30, 30}, {31, 30}}, 300.f},
                    OutlierCase{"Scattered", {{10, 10}, {40, 20}, {25, 50}, {52, 44}, {33, 33}}, 800.f},
                    OutlierCase{"NearTheBorder", {{2, 17}, {61, 61}}, 500.f}),
    [](const auto& c) { return c.param.name; });

// Where the frame buffer measures noise, a bright dot the passes agree on is a
// highlight and stays; the same dot found by one half of the passes only is a
// firefly and goes. Among noisy pixels a firefly's two halves may agree by
// chance (one pixel's measurement is a single draw of its variance): it must
// still go, or a frame of a few samples keeps thousands of speckles.
struct MeasuredDotCase {
    std::string name;
    float surroundingNoise;  // relative, measured
    bool inBothHalves;
    bool stays;
};
void PrintTo(const MeasuredDotCase& c, std::ostream* os) { *os << c.name; }

class DenoiserMeasuredDot : public testing::TestWithParam<MeasuredDotCase> {};

TEST_P(DenoiserMeasuredDot, StaysOnlyWhereItsSurroundingsAreConverged) {
    const MeasuredDotCase& c = GetParam();
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([](int, int) { return 0.4f; });
    frame.addMeasuredRelativeNoise(c.surroundingNoise, 5);
    // Bright enough to outweigh its whole 5 x 5 window of noisy pixels.
    constexpr float kBrightness = 16.f;
    const std::size_t dot = std::size_t(30 * kSize + 30) * 4;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const float level = frame.clean[dot + channel];
        frame.color[dot + channel] = frame.linear[dot + channel] = kBrightness * level;
        frame.subset[dot + channel] = c.inBothHalves ? kBrightness * level : level;
    }
    denoise(frame, 64);
    if (c.stays)
        EXPECT_GT(pixelLuminance(frame.color, 30, 30), 0.9f * kBrightness * 0.4f);
    else
        EXPECT_EQ(isolatedBrightPixels(frame.color), 0);
}

INSTANTIATE_TEST_SUITE_P(Dots, DenoiserMeasuredDot,
                         testing::Values(MeasuredDotCase{"ConvergedHighlight", 0.f, true, true},
                                         MeasuredDotCase{"FireflyOfOneHalf", 0.f, false, false},
                                         MeasuredDotCase{"FireflyAgreeingByChanceAmongNoise", 0.3f, true, false}),
                         [](const auto& testCase) { return testCase.param.name; });

// At a few samples the rare bright paths of indirect light (a wall lit from
// the bright patch a lamp throws on the ceiling) land side by side by chance:
// each pixel of such a cluster has bright immediate neighbours and passed for
// detail, and the frame showed a light speckle on a flat wall. Each pixel
// caught such paths in both halves of its passes, in different amounts.
struct SpeckleCase {
    std::string name;
    std::vector<std::pair<int, int>> pixels;
};
void PrintTo(const SpeckleCase& c, std::ostream* os) { *os << c.name; }

class DenoiserSpeckles : public testing::TestWithParam<SpeckleCase> {};

TEST_P(DenoiserSpeckles, LeaveNoLightSpeckleOnAFlatWall) {
    constexpr float kLevel = 0.4f, kOneHalf = 4.5f, kOtherHalf = 2.5f;
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([](int, int) { return kLevel; });
    frame.addMeasuredRelativeNoise(0.15f, 11);
    const std::vector<std::pair<int, int>>& pixels = GetParam().pixels;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const std::size_t i = std::size_t(pixels[k].second * kSize + pixels[k].first) * 4;
        for (std::size_t c = 0; c < 3; ++c) {
            const float clean = frame.clean[i + c];
            // Alternately the brighter in the odd passes' half (subset) and in the other.
            frame.subset[i + c] = (k % 2 == 0 ? kOneHalf : kOtherHalf) * clean;
            frame.color[i + c] = frame.linear[i + c] = 0.5f * (kOneHalf + kOtherHalf) * clean;
        }
    }
    denoise(frame, kLowSampleCount);
    for (const auto& [x, y] : pixels)
        EXPECT_LT(pixelLuminance(frame.color, x, y), 1.5f * kLevel) << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Clusters, DenoiserSpeckles,
                         testing::Values(SpeckleCase{"AnL", {{30, 30}, {31, 30}, {30, 31}}},
                                         SpeckleCase{"ARowOfThree", {{20, 40}, {21, 40}, {22, 40}}},
                                         SpeckleCase{"ASquareOfFour", {{40, 20}, {41, 20}, {40, 21}, {41, 21}}},
                                         SpeckleCase{"ADiagonalOfThree", {{12, 12}, {13, 13}, {14, 14}}},
                                         // Five: each pixel has four bright ones in its window (the second as on the demo room's floor).
                                         SpeckleCase{"ACrossOfFive", {{30, 30}, {29, 30}, {31, 30}, {30, 29}, {30, 31}}},
                                         SpeckleCase{"ThreeOverTwo", {{20, 40}, {21, 40}, {22, 40}, {21, 41}, {22, 41}}}),
                         [](const auto& testCase) { return testCase.param.name; });

// A small real highlight among noisy pixels: a patch of six pixels, three
// times as bright as the wall around, that the passes agree on where the
// wall's noise is converged, or that more of the direct light reaches (the
// guide shows it lit, the wall around in shadow). The cluster rule must leave
// it: it persists as samples grow, or its guides explain it.
struct HighlightCase {
    std::string name;
    float surroundingNoise;  // relative, measured
    bool lit;                // the patch alone sees the direct light
};
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.name; }

class DenoiserSmallHighlight : public testing::TestWithParam<HighlightCase> {};

TEST_P(DenoiserSmallHighlight, Stays) {
    const HighlightCase& c = GetParam();
    constexpr float kLevel = 0.4f, kBrightness = 3.f;
    const auto inPatch = [](int x, int y) { return x >= 30 && x < 33 && y >= 30 && y < 32; };
    SyntheticFrame frame(kSize, kSize);
    frame.setIrradiance([&](int x, int y) { return inPatch(x, y) ? kBrightness * kLevel : kLevel; });
    if (c.lit) frame.setVisibility([&](int x, int y) { return inPatch(x, y) ? 1.f : 0.f; });
    frame.addMeasuredRelativeNoise(c.surroundingNoise, 13);
    // The patch's own passes agree.
    for (int y = 30; y < 32; ++y)
        for (int x = 30; x < 33; ++x) {
            const std::size_t i = std::size_t(y * kSize + x) * 4;
            for (std::size_t channel = 0; channel < 3; ++channel)
                frame.color[i + channel] = frame.linear[i + channel] = frame.subset[i + channel] = frame.clean[i + channel];
        }
    denoise(frame, kLowSampleCount);
    for (int y = 30; y < 32; ++y)
        for (int x = 30; x < 33; ++x) EXPECT_GT(pixelLuminance(frame.color, x, y), 0.85f * kBrightness * kLevel) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Patches, DenoiserSmallHighlight,
                         testing::Values(HighlightCase{"AmongConvergedPixels", 0.02f, false},
                                         HighlightCase{"LitAmongNoisyShadow", 0.3f, true}),
                         [](const auto& testCase) { return testCase.param.name; });

// Energy spread from a firefly stays on its own surface.
TEST(Denoiser, SpreadsAnOutlierOnlyOverItsOwnSurface) {
    SyntheticFrame frame(kSize, kSize);
    const int edge = kSize / 2;
    frame.setNormal([edge](int x, int) { return x < edge ? Rgb{0.f, 0.f, 1.f} : Rgb{1.f, 0.f, 0.f}; });
    frame.setIrradiance([](int, int) { return 0.3f; });
    frame.color[std::size_t(30 * kSize + edge - 2) * 4] *= 2000.f;
    frame.color[std::size_t(30 * kSize + edge - 2) * 4 + 1] *= 2000.f;
    frame.color[std::size_t(30 * kSize + edge - 2) * 4 + 2] *= 2000.f;
    denoise(frame, 64);
    const auto otherFace = [edge](int x, int) { return x >= edge; };
    EXPECT_LT(rmsError(frame.color, frame.clean, otherFace, kSize), 1e-3f);
    EXPECT_EQ(isolatedBrightPixels(frame.color), 0);
}


// Soft shading across a surface (a penumbra, a light's falloff) must come out
// without seams of the coarse levels' grid: steps every 8 pixels along a soft
// shadow's edge are what a user sees as stairs. A seam shows as larger
// differences between neighbours across the grid lines (every 8th pixel) than
// between the others.
struct SoftShadingCase {
    std::string name;
    float penumbra;  // pixels from shadow to light
    float relativeStddev;  // measured Gaussian noise, or 0 for the sparse noise of indirect light
};
void PrintTo(const SoftShadingCase& c, std::ostream* os) { *os << c.name; }

class DenoiserSoftShading : public testing::TestWithParam<SoftShadingCase> {};

float coarseGridSeams(const std::vector<float>& rgba, int size) {
    double across = 0.0, within = 0.0;
    int acrossCount = 0, withinCount = 0;
    for (int y = 0; y + 1 < size; ++y)
        for (int x = 0; x + 1 < size; ++x) {
            const std::size_t i = std::size_t(y * size + x) * 4 + 1;
            const std::pair<float, bool> steps[] = {{std::fabs(rgba[i + 4] - rgba[i]), x % 8 == 7},
                                                    {std::fabs(rgba[i + std::size_t(size) * 4] - rgba[i]), y % 8 == 7}};
            for (const auto& [step, onGrid] : steps) {
                if (onGrid) across += step, ++acrossCount;
                else within += step, ++withinCount;
            }
        }
    return float((across / acrossCount) / (within / withinCount));
}

TEST_P(DenoiserSoftShading, ShowsNoSeamsOfTheCoarseLevels) {
    const SoftShadingCase& c = GetParam();
    constexpr int kLarge = 128;
    for (std::uint32_t seed : {1u, 2u}) {
        SyntheticFrame frame(kLarge, kLarge);
        // A slanted edge, so that stairs cannot hide along the grid.
        frame.setIrradiance([&](int x, int y) {
            return 0.15f + 0.65f * std::clamp((float(x) + 0.4f * float(y) - 30.f) / c.penumbra, 0.f, 1.f);
        });
        if (c.relativeStddev > 0.f) frame.addMeasuredRelativeNoise(c.relativeStddev, seed);
        else frame.addSparseLightNoise(kLowSampleCount, 0.3f, seed);
        denoise(frame, kLowSampleCount);
        EXPECT_LT(coarseGridSeams(frame.color, kLarge), 1.25f) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Shading, DenoiserSoftShading,
                         testing::Values(SoftShadingCase{"Penumbra", 24.f, 0.1f}, SoftShadingCase{"NoisyPenumbra", 24.f, 0.3f},
                                         SoftShadingCase{"WideFalloff", 60.f, 0.1f},
                                         SoftShadingCase{"IndirectLight", 24.f, 0.f}),
                         [](const auto& testCase) { return testCase.param.name; });

// Small patches of light a few pixels across (a lamp's spot, light through a
// gap) sit below the noise at the finer levels: the filter may blur them, but
// must neither drop nor add to their energy, or the image's low frequencies
// (what the eye reads as blotches) go wrong.
struct LightPatchCase {
    std::string name;
    float radius;  // standard deviation of the patch's Gaussian profile, pixels
    float relativeStddev;
};
void PrintTo(const LightPatchCase& c, std::ostream* os) { *os << c.name; }

class DenoiserLightPatches : public testing::TestWithParam<LightPatchCase> {};

TEST_P(DenoiserLightPatches, KeepTheirEnergy) {
    const LightPatchCase& c = GetParam();
    constexpr int kLarge = 128, kSpacing = 32;
    constexpr float kBase = 0.3f;
    double kept = 0.0, expected = 0.0;
    for (std::uint32_t seed : {1u, 2u}) {
        SyntheticFrame frame(kLarge, kLarge);
        frame.setIrradiance([&](int x, int y) {
            const float dx = float(x % kSpacing) - 15.5f, dy = float(y % kSpacing) - 15.5f;
            return kBase + kBase * std::exp(-(dx * dx + dy * dy) / (2.f * c.radius * c.radius));
        });
        frame.addRelativeNoise(c.relativeStddev, seed);
        denoise(frame, kLowSampleCount);
        for (std::size_t i = 1; i < frame.color.size(); i += 4) kept += frame.color[i] - kBase, expected += frame.clean[i] - kBase;
    }
    // Within 8%: coarse levels that average a little across a patch this
    // small lose a few percent of it; shrinking its detail on the coarse
    // levels gained 10 to 40%.
    EXPECT_NEAR(kept / expected, 1.0, 0.08);
}

INSTANTIATE_TEST_SUITE_P(Patches, DenoiserLightPatches,
                         testing::Values(LightPatchCase{"Radius3", 3.f, 0.15f}, LightPatchCase{"Radius3Noisy", 3.f, 0.3f},
                                         LightPatchCase{"Radius4", 4.f, 0.15f}, LightPatchCase{"Radius4Noisy", 4.f, 0.3f}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tracer::imageops
