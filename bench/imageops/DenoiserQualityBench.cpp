// Image quality of the denoiser on a synthetic render whose exact image is
// known: PSNR against it of raw images at 16, 64 and 256 samples per pixel and
// of denoised ones, all after the engine's tone mapping as in a shown pass.
// Noise follows the sparse hits of indirect light (most samples find nothing,
// a few find a lot), the hard case for a denoiser.

#include "ImageComparison.h"
#include "ImageOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tracer::imageops;
using imageops_bench::engineToneMapping;
using imageops_bench::psnr;

constexpr int kWidth = 640, kHeight = 360;
constexpr float kHitProbability = 0.15f;

// A floor with a checker texture and a hard shadow, a back wall, a box in
// front, and open sky in a corner.
struct Scene {
    std::vector<float> radiance, albedo, normal, depth;
    Scene() : radiance(std::size_t(kWidth) * kHeight * 3), albedo(radiance.size()), normal(radiance.size()),
              depth(std::size_t(kWidth) * kHeight) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
                float n[3] = {0.f, 0.f, 1.f}, a[3] = {0.6f, 0.6f, 0.55f}, light = 1.f;
                float z = 12.f;
                const bool box = x > 380 && x < 520 && y > 120 && y < 260;
                const bool boxSide = box && x < 410;
                if (y < kHeight / 2 && !box) {  // floor, row 0 at the bottom
                    n[0] = 0.f, n[1] = 1.f, n[2] = 0.f;
                    z = 2.f + 10.f * float(y) / float(kHeight / 2);
                    const bool dark = ((x / 12) + (y / 6)) % 2 == 0;
                    a[0] = a[1] = a[2] = dark ? 0.15f : 0.75f;
                    const bool shadow = x > 300 && x < 470 && y > 60;
                    light = shadow ? 0.15f : 2.5f - 2.f * float(x) / float(kWidth);
                } else if (box) {
                    z = boxSide ? 5.f + 0.01f * float(x - 380) : 5.f;
                    n[0] = boxSide ? -1.f : 0.f, n[2] = boxSide ? 0.f : 1.f;
                    a[0] = 0.8f, a[1] = 0.15f, a[2] = 0.1f;
                    light = boxSide ? 0.4f : 1.6f;
                } else if (x > 560 && y > 300) {  // sky through a window: no surface
                    n[2] = 0.f, z = INFINITY, a[0] = a[1] = a[2] = 0.f;
                    light = 0.f;
                } else {  // wall with a light gradient
                    light = 0.3f + 1.2f * float(y - kHeight / 2) / float(kHeight / 2);
                    if ((x / 40) % 4 == 0) a[0] = a[1] = a[2] = 0.3f;
                }
                for (int c = 0; c < 3; ++c) {
                    albedo[i * 3 + std::size_t(c)] = a[c];
                    normal[i * 3 + std::size_t(c)] = n[c];
                    radiance[i * 3 + std::size_t(c)] = z == INFINITY ? 3.f : a[c] * light;
                }
                depth[i] = z;
            }
    }

    // RGBA colour as n samples of sparse light would estimate it; the sky is
    // seen directly and carries no noise.
    std::vector<float> render(int samples, std::uint32_t seed) const {
        std::mt19937 rng(seed);
        std::binomial_distribution<int> hits(samples, double(kHitProbability));
        std::vector<float> rgba(std::size_t(kWidth) * kHeight * 4, 1.f);
        for (std::size_t i = 0; i < depth.size(); ++i) {
            const float share = std::isinf(depth[i]) ? 1.f : float(hits(rng)) / (float(samples) * kHitProbability);
            for (int c = 0; c < 3; ++c) rgba[i * 4 + std::size_t(c)] = radiance[i * 3 + std::size_t(c)] * share;
        }
        return rgba;
    }
};

void BM_DenoiserQuality(benchmark::State& state) {
    const Scene scene;
    Denoiser denoiser;
    auto shown = [&](std::vector<float> rgba, int samples, bool denoise) {
        FrameView view{kWidth, kHeight, rgba.data(), scene.albedo.data(), scene.normal.data(), scene.depth.data(), samples};
        applyToneMapper(engineToneMapping(), view);
        if (denoise) denoiser.apply(view);
        return rgba;
    };
    std::vector<float> exact(std::size_t(kWidth) * kHeight * 4, 1.f);
    for (std::size_t i = 0; i < scene.depth.size(); ++i)
        for (int c = 0; c < 3; ++c) exact[i * 4 + std::size_t(c)] = scene.radiance[i * 3 + std::size_t(c)];
    const std::vector<float> reference = shown(exact, 1, false);
    for (auto _ : state) {
        for (int samples : {16, 64, 256}) {
            const std::vector<float> raw = scene.render(samples, std::uint32_t(samples));
            state.counters["raw" + std::to_string(samples)] = psnr(shown(raw, samples, false), reference);
            if (samples <= 64)
                state.counters["denoised" + std::to_string(samples)] = psnr(shown(raw, samples, true), reference);
        }
    }
}
BENCHMARK(BM_DenoiserQuality)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
