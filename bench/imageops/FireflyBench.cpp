// Fireflies on the showcase scene (caustics of the glass and metal spheres,
// small bright lights): at 64 samples per pixel with the denoiser on, count
// the isolated pixels whose luminance exceeds 4 times the median of their
// 5 x 5 neighbourhood where the unclamped 4096-sample reference shows none
// and that are more than twice as bright as the reference there, and compare
// the image's mean with the reference's. (Without the last condition a pixel
// of a true feature whose reference value sits just under the threshold, or
// the noisy coverage of a visible light's edge, counts as a firefly: those
// are reported as isolated_flips.) The goal is no such pixel with the mean within 1%:
// outliers spread out, not clipped away. The colour stays linear (no tone
// mapping), where a firefly cannot hide behind the display's white.
// IMAGEOPS_BENCH_IMAGES as in RenderedSceneBench.cpp.

#include "FrameCapture.h"
#include "ImageComparison.h"
#include "ImageOperations.h"
#include "ShowcaseScene.h"
#include "tracer/osp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace imageops_bench;
using tracer::imageops::Denoiser;
using tracer::imageops::FrameView;

constexpr int kWidth = 320, kHeight = 200;
constexpr int kSamples = 64, kReferenceSamples = 4096;
constexpr float kIsolationFactor = 4.f;
constexpr float kExcessOverReference = 2.f;

float luminanceAt(const std::vector<float>& rgba, std::size_t pixel) {
    return 0.2126f * rgba[pixel * 4] + 0.7152f * rgba[pixel * 4 + 1] + 0.0722f * rgba[pixel * 4 + 2];
}

// Whether each pixel is brighter than kIsolationFactor times the median of
// its 5 x 5 neighbourhood (the outermost two rows and columns never are).
std::vector<bool> isolatedBrightPixels(const std::vector<float>& rgba, int width, int height) {
    std::vector<bool> isolated(std::size_t(width) * std::size_t(height), false);
    std::array<float, 25> window{};
    for (int y = 2; y < height - 2; ++y)
        for (int x = 2; x < width - 2; ++x) {
            int k = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    window[std::size_t(k++)] = luminanceAt(rgba, std::size_t(y + dy) * std::size_t(width) + std::size_t(x + dx));
            std::nth_element(window.begin(), window.begin() + 12, window.end());
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            isolated[i] = luminanceAt(rgba, i) > kIsolationFactor * window[12];
        }
    return isolated;
}

double meanLuminance(const std::vector<float>& rgba) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) sum += luminanceAt(rgba, i);
    return sum / double(rgba.size() / 4);
}

void BM_ShowcaseFireflies(benchmark::State& state) {
    initTracerOnce();
    const char* imageFolder = std::getenv("IMAGEOPS_BENCH_IMAGES");
    const ShowcaseScene scene(kWidth, kHeight);
    for (auto _ : state) {
        std::map<int, Frame> frames =
            cachedPasses("Showcase", {scene.world, scene.camera, scene.renderer}, kWidth, kHeight, {kSamples, kReferenceSamples});
        Frame denoised = frames[kSamples];
        FrameView view = denoised.view();
        Denoiser().apply(view);
        const std::vector<float>& reference = frames[kReferenceSamples].color;
        const double referenceMean = meanLuminance(reference);
        // Small true highlights (the sun in a polished sphere) are isolated in
        // the reference too; a firefly is isolated where the reference is not.
        const std::vector<bool> isolatedInReference = isolatedBrightPixels(reference, kWidth, kHeight);
        state.counters["reference_isolated"] = double(std::count(isolatedInReference.begin(), isolatedInReference.end(), true));
        auto report = [&](const std::string& name, const std::vector<float>& image) {
            const std::vector<bool> isolated = isolatedBrightPixels(image, kWidth, kHeight);
            int fireflies = 0, flips = 0;
            for (std::size_t i = 0; i < isolated.size(); ++i) {
                const bool newlyIsolated = isolated[i] && !isolatedInReference[i];
                flips += newlyIsolated;
                fireflies += newlyIsolated && luminanceAt(image, i) > kExcessOverReference * luminanceAt(reference, i);
            }
            state.counters[name + "_fireflies"] = fireflies;
            state.counters[name + "_isolated_flips"] = flips;
            state.counters[name + "_mean_ratio"] = meanLuminance(image) / referenceMean;
            if (imageFolder)
                writePpm(std::string(imageFolder) + "/Showcase-" + name + ".ppm", image, kWidth, kHeight);
        };
        report("raw64", frames[kSamples].color);
        report("denoised64", denoised.color);
        if (imageFolder) writePpm(std::string(imageFolder) + "/Showcase-reference.ppm", reference, kWidth, kHeight);
    }
}
BENCHMARK(BM_ShowcaseFireflies)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
