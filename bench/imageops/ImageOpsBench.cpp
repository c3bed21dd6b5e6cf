// Time per full-HD frame of the two image operations, on a frame with every
// guide channel: the cost a shown pass pays on top of rendering. Each runs on
// all cores and on one; the single-core figure is the one to compare across
// machines or under load.

#include "ImageOperations.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdint>
#include <memory>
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

// Limits TBB to one thread when the benchmark's "threads" argument is 1.
std::unique_ptr<tbb::global_control> threadLimit(const benchmark::State& state, int argument) {
    if (state.range(argument) != 1) return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
}

void BM_ToneMapperFullHd(benchmark::State& state) {
    const auto limit = threadLimit(state, 1);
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
BENCHMARK(BM_ToneMapperFullHd)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"acesColor", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DenoiserFullHd(benchmark::State& state) {
    const auto limit = threadLimit(state, 0);
    const BenchFrame& f = benchFrame();
    std::vector<float> color = f.color;
    Denoiser denoiser;
    auto view = [&] { return FrameView{kWidth, kHeight, color.data(), f.albedo.data(), f.normal.data(), f.depth.data(), 16}; };
    FrameView sizing = view();
    denoiser.apply(sizing);  // a shown pass after the first finds its buffers sized
    for (auto _ : state) {
        state.PauseTiming();
        color = f.color;
        state.ResumeTiming();
        FrameView frame = view();
        denoiser.apply(frame);
        benchmark::DoNotOptimize(color.data());
    }
}
BENCHMARK(BM_DenoiserFullHd)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("threads")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
