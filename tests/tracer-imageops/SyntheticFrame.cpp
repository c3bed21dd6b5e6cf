/*
 * Builds test frames in flat row-major buffers indexed by y * width + x: colour holds four floats
 * per pixel (RGBA), albedo and normal three, depth and visibility one. The setters fill these from
 * functions of (x, y). setIrradiance multiplies whatever albedo is stored at that moment and then
 * resets clean to the result, so it must come after setAlbedo and before any noise. The noise
 * methods change colour only, which leaves clean as the reference for rmsError. view hands out raw
 * pointers into the vectors, so the frame must outlive the view and its vectors must not be
 * resized meanwhile.
 */
#include "SyntheticFrame.h"

#include <cmath>
#include <random>

namespace tracer::imageops::testing_support {

SyntheticFrame::SyntheticFrame(int w, int h)
    : width(w), height(h), color(std::size_t(w * h) * 4, 1.f), clean(color), albedo(std::size_t(w * h) * 3, 1.f),
      normal(std::size_t(w * h) * 3, 0.f), depth(std::size_t(w * h), 1.f) {
    // Every pixel's normal starts as (0, 0, 1), so a frame without setNormal is one surface whose
    // normals all point along +z.
    setNormal([](int, int) { return Rgb{0.f, 0.f, 1.f}; });
}

namespace {

// Writes three floats per pixel at (y * width + x) * 3, so the channel must hold width * height *
// 3 floats, as the constructor sizes albedo and normal.
void fillRgb(std::vector<float>& channel, int width, int height, const std::function<Rgb(int, int)>& fn) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb v = fn(x, y);
            float* p = &channel[std::size_t(y * width + x) * 3];
            p[0] = v.r, p[1] = v.g, p[2] = v.b;
        }
}

}  // namespace

void SyntheticFrame::setAlbedo(const std::function<Rgb(int, int)>& fn) { fillRgb(albedo, width, height, fn); }
void SyntheticFrame::setNormal(const std::function<Rgb(int, int)>& fn) { fillRgb(normal, width, height, fn); }

void SyntheticFrame::setDepth(const std::function<float(int, int)>& fn) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) depth[std::size_t(y * width + x)] = fn(x, y);
}

void SyntheticFrame::setVisibility(const std::function<float(int, int)>& fn) {
    // Visibility stays empty until this call, and view passes a visibility pointer only when it is
    // non-empty.
    visibility.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) visibility[std::size_t(y * width + x)] = fn(x, y);
}

void SyntheticFrame::setIrradiance(const std::function<float(int, int)>& fn) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y * width + x);
            // fn is called once per channel, so it must return the same value each time; albedo
            // 0.5 with irradiance 2 gives colour 1, and alpha is forced to 1.
            for (int c = 0; c < 3; ++c) color[i * 4 + std::size_t(c)] = albedo[i * 3 + std::size_t(c)] * fn(x, y);
            color[i * 4 + 3] = 1.f;
        }
    // Resetting clean here means any noise added before this call is lost from both colour and the
    // reference.
    clean = color;
}

namespace {

// Box-Muller by hand: the standard distributions differ between libraries.
class Gaussian {
public:
    explicit Gaussian(std::uint32_t seed) : rng_(seed) {}
    // Box-Muller draws two uniforms per call; the uniform's lower bound 1e-7 keeps the log finite
    // and caps a sample's magnitude near sqrt(-2 ln 1e-7), about 5.68.
    float operator()() { return std::sqrt(-2.f * std::log(uniform_(rng_))) * std::cos(6.2831853f * uniform_(rng_)); }

private:
    std::mt19937 rng_;
    std::uniform_real_distribution<float> uniform_{1e-7f, 1.f};
};

}  // namespace

void SyntheticFrame::addRelativeNoise(float relativeStddev, std::uint32_t seed) {
    Gaussian gaussian(seed);
    for (std::size_t i = 0; i < color.size(); ++i)
        if (i % 4 != 3) color[i] *= 1.f + relativeStddev * gaussian();
}

void SyntheticFrame::addMeasuredRelativeNoise(float relativeStddev, std::uint32_t seed) {
    Gaussian gaussian(seed);
    // Starting subset as a copy gives its alpha entries, which the loop skips, colour's alpha.
    subset = color;
    // Each half's noise is sqrt(2) times that of their mean.
    const float halfStddev = std::sqrt(2.f) * relativeStddev;
    for (std::size_t i = 0; i < color.size(); ++i) {
        if (i % 4 == 3) continue;
        // Both halves perturb the same noise-free value; colour becomes their mean, so it shares
        // the second half's noise with subset, e.g. relativeStddev 0.1 gives halves of 0.141 each.
        const float first = color[i] * (1.f + halfStddev * gaussian());
        subset[i] = color[i] * (1.f + halfStddev * gaussian());
        color[i] = 0.5f * (first + subset[i]);
    }
    // linear keeps this noisy colour as it stands now; toneMap later changes colour and clean but
    // not linear.
    linear = color;
}

void SyntheticFrame::addSparseLightNoise(int samples, float hitProbability, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::binomial_distribution<int> hits(samples, double(hitProbability));
    for (std::size_t i = 0; i < color.size(); i += 4) {
        // Expected hits are samples * hitProbability, so the factor averages 1: with 16 samples at
        // 0.25, zero hits make the pixel black and eight double it. One draw scales all three
        // channels alike and leaves alpha alone.
        const float share = float(hits(rng)) / (float(samples) * hitProbability);
        for (std::size_t c = 0; c < 3; ++c) color[i + c] *= share;
    }
}

void SyntheticFrame::toneMap(const ToneMapperParams& params) {
    // Each buffer is mapped on its own with no guides; toneMapping keeps the mapping returned by
    // the second run, on clean.
    for (std::vector<float>* rgba : {&color, &clean}) {
        FrameView v{width, height, rgba->data(), nullptr, nullptr, nullptr, 1};
        applyToneMapper(params, v);
        toneMapping = v.toneMapping;
    }
}

// withGuides false clears albedo, normal and depth, and visibility is only passed with guides; a
// measured frame reports half the samples for subset, by integer division, so 8 gives 4 and 1
// gives 0.
FrameView SyntheticFrame::view(int sampleCount, bool withGuides) {
    FrameView v{width, height, color.data(), albedo.data(), normal.data(), depth.data(), sampleCount};
    if (withGuides && !visibility.empty()) v.visibility = visibility.data();
    if (!withGuides) v.albedo = v.normal = v.depth = nullptr;
    if (!subset.empty()) {
        v.linearColor = linear.data();
        v.subsetColor = subset.data();
        v.subsetSampleCount = sampleCount / 2;
    }
    v.toneMapping = toneMapping;
    return v;
}

float rmsError(const std::vector<float>& rgba, const std::vector<float>& reference,
               const std::function<bool(int, int)>& selected, int width) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const int pixel = int(i / 4);
        // The pixel is i / 4, and selected receives its column and row; alpha entries are skipped.
        if (i % 4 == 3 || !selected(pixel % width, pixel / width)) continue;
        const double d = double(rgba[i]) - double(reference[i]);
        sum += d * d;
        ++count;
    }
    // Sums in double and returns 0 when no channel was selected, instead of dividing by zero.
    return count ? float(std::sqrt(sum / double(count))) : 0.f;
}

}  // namespace tracer::imageops::testing_support
