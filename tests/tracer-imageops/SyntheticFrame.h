#pragma once

#include "ImageOperations.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tracer::imageops::testing_support {

struct Rgb {
    float r, g, b;
};

// A frame with every guide channel, built pixel by pixel from functions of
// (x, y); `clean` keeps the noise-free colour for error measurements.
class SyntheticFrame {
public:
    SyntheticFrame(int width, int height);

    void setAlbedo(const std::function<Rgb(int, int)>& albedo);
    void setNormal(const std::function<Rgb(int, int)>& normal);
    void setDepth(const std::function<float(int, int)>& depth);
    // The renderer's direct-light visibility guide (none unless set).
    void setVisibility(const std::function<float(int, int)>& visibility);
    // Colour = albedo * irradiance(x, y), noise-free.
    void setIrradiance(const std::function<float(int, int)>& irradiance);
    // Multiplies each colour channel by (1 + relativeStddev * gaussian).
    void addRelativeNoise(float relativeStddev, std::uint32_t seed);
    // The estimate of `samples` samples of which each finds the light with
    // probability `hitProbability` (then weighted to stay unbiased): the
    // sparse, skewed noise of indirect light.
    void addSparseLightNoise(int samples, float hitProbability, std::uint32_t seed);
    // Gives the frame the frame buffer's two means that measure its noise:
    // colour gets Gaussian noise of `relativeStddev` (none keeps it clean) as
    // the mean of two halves of its passes, `subset` is the second half's.
    void addMeasuredRelativeNoise(float relativeStddev, std::uint32_t seed);
    // Tone maps colour and clean colour alike; views carry the mapping.
    void toneMap(const ToneMapperParams& params);

    FrameView view(int sampleCount, bool withGuides = true);

    int width, height;
    std::vector<float> color, clean, albedo, normal, depth;
    std::vector<float> linear, subset;  // empty unless the noise is measured
    std::vector<float> visibility;      // empty unless set
    std::optional<ToneMapperParams> toneMapping;
};

// Root-mean-square difference of the RGB channels over the pixels selected.
float rmsError(const std::vector<float>& rgba, const std::vector<float>& reference,
               const std::function<bool(int, int)>& selected, int width);

}  // namespace tracer::imageops::testing_support
