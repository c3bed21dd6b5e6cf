// Time per full-HD frame of the two image operations, on a frame with every
// guide channel: the cost a shown pass pays on top of rendering.

#include "ImageOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace tracer::imageops;

constexpr int kWidth = 1920, kHeight = 1080;

// A plausible frame: a few planes at different depths and orientations,
// textured albedo, noisy lighting. The values only matter in that the
// filter's weights see realistic variety rather than one constant.
struct BenchFrame {
    std::vector<float> color, albedo, normal, depth;
    BenchFrame() : color(std::size_t(kWidth) * kHeight * 4), albedo(std::size_t(kWidth) * kHeight * 3),
                   normal(albedo.size()), depth(std::size_t(kWidth) * kHeight) {
        std::mt19937 rng(1);
        std::exponential_distribution<float> lightSample(1.f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
                const int plane = (x / 480 + y / 360) % 3;
                const float a = ((x / 16 + y / 16) % 2) ? 0.7f : 0.3f;
                for (int c = 0; c < 3; ++c) albedo[i * 3 + std::size_t(c)] = a;
                normal[i * 3 + std::size_t(plane)] = 1.f;
                depth[i] = 2.f + float(plane) + 0.001f * float(y);
                const float light = 0.5f * lightSample(rng);
                for (int c = 0; c < 3; ++c) color[i * 4 + std::size_t(c)] = a * light;
                color[i * 4 + 3] = 1.f;
            }
    }
};

const BenchFrame& benchFrame() {
    static const BenchFrame frame;
    return frame;
}

void BM_ToneMapperFullHd(benchmark::State& state) {
    ToneMapperParams params;
    params.acesColor = state.range(0) != 0;
    std::vector<float> color = benchFrame().color;
    for (auto _ : state) {
        state.PauseTiming();
        color = benchFrame().color;
        state.ResumeTiming();
        FrameView view{kWidth, kHeight, color.data(), nullptr, nullptr, nullptr, 16};
        applyToneMapper(params, view);
        benchmark::DoNotOptimize(color.data());
    }
}
BENCHMARK(BM_ToneMapperFullHd)->Arg(0)->Arg(1)->ArgName("acesColor")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DenoiserFullHd(benchmark::State& state) {
    const BenchFrame& f = benchFrame();
    std::vector<float> color = f.color;
    Denoiser denoiser;
    for (auto _ : state) {
        state.PauseTiming();
        color = f.color;
        state.ResumeTiming();
        FrameView view{kWidth, kHeight, color.data(), f.albedo.data(), f.normal.data(), f.depth.data(), 16};
        denoiser.apply(view);  // first iteration also sizes the scratch buffers
        benchmark::DoNotOptimize(color.data());
    }
}
BENCHMARK(BM_DenoiserFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
