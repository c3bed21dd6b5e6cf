/*
 * Tests applyToneMapper mostly through one-row frames of grey pixels, reading back one channel.
 * For each of three parameter presets, the curve must give 0 at 0, pass through (midIn, midOut),
 * rise strictly below hdrMax and give exactly 1 from hdrMax upward, including infinity, and
 * exposure must act as a factor on the input. Presets are also compared with two closed-form
 * reference curves after a mid-grey exposure found by bisection. Two single tests check ACES
 * colour handling with alpha, and that NaN, negative and huge inputs, as well as parameters the
 * curve cannot meet, still give values in [0, 1].
 */
#include "ImageOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <string>
#include <vector>

namespace tracer::imageops {
namespace {

// Only these four fields are set; all others keep the values ToneMapperParams is constructed with.
ToneMapperParams engineDefaults() {
    ToneMapperParams p;
    p.contrast = 1.1759f;
    p.shoulder = 0.9746f;
    p.hdrMax = 6.3704f;
    p.acesColor = false;
    return p;
}

// Tone maps grey pixels, one per input value, and returns the red channel.
std::vector<float> toneMapGreys(const ToneMapperParams& params, const std::vector<float>& inputs) {
    std::vector<float> rgba;
    // Each input becomes a grey pixel with alpha 1 in a single-row frame with no guides and one
    // sample, mapped in place; only red is read back.
    for (float v : inputs) rgba.insert(rgba.end(), {v, v, v, 1.f});
    FrameView frame{int(inputs.size()), 1, rgba.data(), nullptr, nullptr, nullptr, 1};
    applyToneMapper(params, frame);
    std::vector<float> out;
    for (std::size_t i = 0; i < inputs.size(); ++i) out.push_back(rgba[i * 4]);
    return out;
}

float toneMapGrey(const ToneMapperParams& params, float v) { return toneMapGreys(params, {v})[0]; }

std::vector<float> logSweep(float from, float to, int count) {
    std::vector<float> xs;
    for (int i = 0; i < count; ++i)
        xs.push_back(from * std::pow(to / from, float(i) / float(count - 1)));
    return xs;
}

struct NamedParams {
    std::string name;
    ToneMapperParams params;
};
void PrintTo(const NamedParams& c, std::ostream* os) { *os << c.name; }

class ToneCurveShape : public testing::TestWithParam<NamedParams> {};

TEST_P(ToneCurveShape, PassesAnchorsAndSaturates) {
    const ToneMapperParams& p = GetParam().params;
    const float inf = std::numeric_limits<float>::infinity();
    // Inputs in order: zero, the mid anchor, 1, hdrMax, twice hdrMax, a huge finite value and
    // infinity; from index 4 on the output must be exactly 1.
    const std::vector<float> out = toneMapGreys(p, {0.f, p.midIn, 1.f, p.hdrMax, 2.f * p.hdrMax, 1e30f, inf});
    EXPECT_EQ(out[0], 0.f);
    EXPECT_NEAR(out[1], p.midOut, 1e-4f);
    EXPECT_GT(out[2], p.midOut);
    // Input 1 must land strictly between midOut and 1 on every preset.
    EXPECT_LT(out[2], 1.f);
    EXPECT_NEAR(out[3], 1.f, 1e-4f);
    for (std::size_t i = 4; i < out.size(); ++i) EXPECT_EQ(out[i], 1.f) << "input index " << i;
}

TEST_P(ToneCurveShape, RisesStrictlyBelowHdrMax) {
    const ToneMapperParams& p = GetParam().params;
    // The sweep stops just short of hdrMax, because from there on the output is flat at 1 and a
    // strict rise would fail.
    const std::vector<float> xs = logSweep(1e-4f, p.hdrMax * 0.999f, 400);
    const std::vector<float> ys = toneMapGreys(p, xs);
    for (std::size_t i = 1; i < ys.size(); ++i) ASSERT_GT(ys[i], ys[i - 1]) << "at input " << xs[i];
}

TEST_P(ToneCurveShape, ExposureScalesTheInput) {
    for (float exposure : {0.25f, 2.f, 5.f}) {
        ToneMapperParams scaled = GetParam().params;
        scaled.exposure = exposure;
        for (float x : {0.01f, 0.18f, 0.7f, 3.f}) {
            // Exposure e on input x must give the same output as input e * x with the preset's own
            // exposure, e.g. exposure 2 at 0.18 against input 0.36.
            EXPECT_NEAR(toneMapGrey(scaled, x), toneMapGrey(GetParam().params, exposure * x), 1e-5f)
                << "exposure " << exposure << " input " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, ToneCurveShape,
                         testing::Values(NamedParams{"LibraryDefaults", ToneMapperParams{}},
                                         NamedParams{"EngineDefaults", engineDefaults()},
                                         NamedParams{"BrightMidOut", [] {
                                                         ToneMapperParams p = engineDefaults();
                                                         // A brighter mid anchor paired with a much later
                                                         // saturation point tests the solver away from the
                                                         // engine's values.
                                                         p.midOut = 0.4f;
                                                         p.hdrMax = 20.f;
                                                         return p;
                                                     }()}),
                         [](const auto& c) { return c.param.name; });

// Independent reference curves the parameter sets are known fits of.
float acesReferenceFit(float v) {  // RRT + ODT fit, display-linear output
    const float y = (v * (v + 0.0245786f) - 0.000090537f) / (v * (0.983729f * v + 0.4329510f) + 0.238081f);
    return std::clamp(y, 0.f, 1.f);
}
float uncharted2Filmic(float v) {  // Hable's curve normalised to white 11.2
    auto hable = [](float x) {
        const float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
        return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
    };
    // Dividing by the curve's value at 11.2 makes input 11.2 map to 1; larger inputs are clamped
    // there.
    return std::clamp(hable(v) / hable(11.2f), 0.f, 1.f);
}

// The references are compared after an exposure that puts mid grey on 0.18,
// because the tone mapper anchors mid grey explicitly and the references do not.
float midGreyExposure(float (*reference)(float)) {
    float lo = 0.1f, hi = 10.f;
    for (int i = 0; i < 60; ++i) {
        const float mid = 0.5f * (lo + hi);
        (reference(mid * 0.18f) < 0.18f ? lo : hi) = mid;
    }
    return lo;
}

struct ReferenceCase {
    std::string name;
    ToneMapperParams params;
    float (*reference)(float);
    // An absolute bound on the difference at each sample of the sweep.
    float tolerance;
};
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class ToneCurveReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ToneCurveReference, TracksTheCurveItApproximates) {
    const ReferenceCase& c = GetParam();
    const float exposure = midGreyExposure(c.reference);
    // The sweep runs to 16, past the engine's hdrMax, so the saturated part of the curve is
    // compared as well; only the reference's input is scaled by the exposure.
    const std::vector<float> xs = logSweep(1e-3f, 16.f, 200);
    const std::vector<float> ys = toneMapGreys(c.params, xs);
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(ys[i], c.reference(exposure * xs[i]), c.tolerance) << "input " << xs[i];
}

// The library defaults fit the ACES fit closely; the engine's defaults are the
// documented "Uncharted 2" fit, an ACES-like filmic response with a softer toe
// and an earlier shoulder, so it tracks ACES only loosely.
INSTANTIATE_TEST_SUITE_P(
    Fits, ToneCurveReference,
    testing::Values(ReferenceCase{"LibraryDefaultsVsAces", ToneMapperParams{}, acesReferenceFit, 0.012f},
                    ReferenceCase{"EngineDefaultsVsUncharted2", engineDefaults(), uncharted2Filmic, 0.07f},
                    ReferenceCase{"EngineDefaultsVsAces", engineDefaults(), acesReferenceFit, 0.11f}),
    [](const auto& c) { return c.param.name; });

TEST(ToneMapper, AcesColourDesaturatesOnlySaturatedColours) {
    // Pixel 0 is grey 0.5 with alpha 0.25; pixel 1 is pure red of 2 with alpha 0.75.
    std::vector<float> rgba = {0.5f, 0.5f, 0.5f, 0.25f, 2.f, 0.f, 0.f, 0.75f};
    FrameView frame{2, 1, rgba.data(), nullptr, nullptr, nullptr, 1};
    applyToneMapper(ToneMapperParams{}, frame);
    EXPECT_NEAR(rgba[0], rgba[1], 1e-5f);
    EXPECT_NEAR(rgba[1], rgba[2], 1e-5f);
    EXPECT_GT(rgba[5], 0.01f) << "pure red picks up green through the ACES primaries";
    EXPECT_EQ(rgba[3], 0.25f) << "alpha untouched";
    EXPECT_EQ(rgba[7], 0.75f) << "alpha untouched";
}

TEST(ToneMapper, BadPixelsAndBadParametersStayInDisplayRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ToneMapperParams unsolvable = engineDefaults();
    unsolvable.hdrMax = 0.1f;  // below midIn: the curve has no solution
    ToneMapperParams blackMid = engineDefaults();
    blackMid.midOut = 0.f;
    for (const ToneMapperParams& p : {engineDefaults(), unsolvable, blackMid, ToneMapperParams{}}) {
        // Each pixel mixes NaN, a negative or signed-zero channel and an ordinary or huge value,
        // with alpha 1.
        std::vector<float> rgba = {nan, -1.f, 0.5f, 1.f, 1e38f, nan, -0.f, 1.f};
        FrameView frame{2, 1, rgba.data(), nullptr, nullptr, nullptr, 1};
        applyToneMapper(p, frame);
        for (float v : rgba) {
            // All eight values, alpha included, are checked; a NaN fails both comparisons and so
            // fails the test.
            EXPECT_TRUE(v >= 0.f && v <= 1.f) << v;
        }
    }
}

}  // namespace
}  // namespace tracer::imageops
