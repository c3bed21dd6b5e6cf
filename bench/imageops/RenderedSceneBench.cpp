// The denoiser on frames of the real path tracer, through the public API:
//  - image quality: PSNR against a long reference render of raw images at 16,
//    64 and 256 samples per pixel and of the denoised 16-sample image, all
//    tone mapped as the engine shows them; the same again after averaging
//    8 x 8 blocks of both images, so that low-frequency blotches count and not
//    only pixel noise. The goal is a denoised 16-sample image better than the
//    raw 256-sample one by both measures.
//  - cost: the denoiser's time against one path-tracing pass at full HD, in
//    wall and in process CPU time (the latter stays fair on a busy machine).
//    The goal is at most a quarter of a pass.
// The feature-regression denoiser (an experiment) is measured beside the
// engine's in both, as regression16_* and in BM_RegressionVersusPass (apart,
// so that --benchmark_filter=BM_DenoiserVersusPass times the engine's alone).
// With IMAGEOPS_BENCH_IMAGES set to a folder, the compared images are written
// there as PPM files for a look by eye.

#include "FrameCapture.h"
#include "ImageComparison.h"
#include "ImageOperations.h"
#include "RegressionDenoiser.h"
#include "RenderedScenes.h"
#include "tracer/osp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace imageops_bench;
using tracer::imageops::applyToneMapper;
using tracer::imageops::Denoiser;
using tracer::imageops::FrameView;
using tracer::imageops::RegressionDenoiser;

constexpr int kQualityWidth = 320, kQualityHeight = 240;
// A 4096-sample reference would take minutes on a shared machine; at 1024
// samples (768 once the compared ones are taken out) its own noise sits well
// below the compared images' noise.
constexpr int kReferenceSamples = 1024;
constexpr int kDownsampling = 8;

using SceneFactory = RenderedScene (*)();

// Owns a scene's world with the camera and renderer that look at it.
class SceneView {
public:
    SceneView(SceneFactory makeScene, int width, int height) : scene_(makeScene()) {
        camera_ = ospNewCamera("perspective");
        const Vec3& e = scene_.eye;
        const Vec3 d{scene_.target.x - e.x, scene_.target.y - e.y, scene_.target.z - e.z};
        ospSetVec3f(camera_, "position", e.x, e.y, e.z);
        ospSetVec3f(camera_, "direction", d.x, d.y, d.z);
        ospSetVec3f(camera_, "up", 0.f, 1.f, 0.f);
        ospSetFloat(camera_, "fovy", scene_.fovy);
        ospSetFloat(camera_, "aspect", float(width) / float(height));
        ospCommit(camera_);
        // As the engine renders what the window shows: five light samples,
        // every pass through the pixel's centre.
        renderer_ = ospNewRenderer("pathtracer");
        ospSetInt(renderer_, "lightSamples", 5);
        ospSetInt(renderer_, "roulettePathLength", 5);
        ospSetUInt(renderer_, "pixelFilter", 0);
        ospCommit(renderer_);
    }
    ~SceneView() {
        for (OSPObject o : {OSPObject(camera_), OSPObject(renderer_), OSPObject(scene_.world)}) ospRelease(o);
    }
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    View view() const { return {scene_.world, camera_, renderer_}; }
    const char* name() const { return scene_.name; }

private:
    RenderedScene scene_;
    OSPCamera camera_ = nullptr;
    OSPRenderer renderer_ = nullptr;
};

// Tone mapped as the engine shows a pass, optionally denoised after.
std::vector<float> shown(Frame frame, bool denoise) {
    FrameView view = frame.view();
    applyToneMapper(engineToneMapping(), view);
    if (denoise) Denoiser().apply(view);
    return frame.color;
}

// Tone mapped, then denoised by the feature regression.
std::vector<float> regressed(Frame frame) {
    FrameView view = frame.view();
    applyToneMapper(engineToneMapping(), view);
    RegressionDenoiser().apply(view);
    return frame.color;
}

// Relative rounding of a float mean, with a margin.
constexpr float kRoundingShare = 1e-6f;

// The frame of the samples `later` holds beyond `earlier` (every channel is a
// plain average over the passes).
Frame laterSamples(const Frame& later, const Frame& earlier) {
    Frame out = later;
    out.samples = later.samples - earlier.samples;
    const float a = float(later.samples) / float(out.samples), b = float(earlier.samples) / float(out.samples);
    for (auto channel : {&Frame::color, &Frame::albedo, &Frame::normal, &Frame::depth, &Frame::linear, &Frame::subset, &Frame::visibility}) {
        std::vector<float>& to = out.*channel;
        const std::vector<float>& from = earlier.*channel;
        for (std::size_t i = 0; i < to.size(); ++i) to[i] = a * to[i] - b * from[i];
    }
    // Where the later samples added no light, the colours' difference is the
    // two means' rounding, of either sign: a colour of -3e-8 beside a subset
    // of +3e-8 reads as noise a thousand times the pixel's level, which no
    // renderer's non-negative samples give. Below the rounding of the larger
    // term, it is zero.
    for (auto channel : {&Frame::color, &Frame::linear, &Frame::subset}) {
        std::vector<float>& to = out.*channel;
        const std::vector<float>& from = later.*channel;
        for (std::size_t i = 0; i < to.size(); ++i)
            if (!(std::fabs(to[i]) > kRoundingShare * a * std::fabs(from[i]))) to[i] = 0.f;
    }
    return out;
}

// Scores images of one scene against its reference, per pixel and after 8 x 8
// block averaging, into the benchmark's counters; with an image folder, each
// is written there too.
class Comparison {
public:
    Comparison(benchmark::State& state, const char* sceneName, std::vector<float> reference, int width, int height)
        : state_(state), scene_(sceneName), reference_(std::move(reference)), width_(width), height_(height),
          referenceBlocks_(boxDownsampled(reference_, width, height, kDownsampling)),
          folder_(std::getenv("IMAGEOPS_BENCH_IMAGES")) {}

    void operator()(const std::string& name, const std::vector<float>& image) const {
        state_.counters[name] = psnr(image, reference_);
        state_.counters[name + "_8x8"] = psnr(blocks(image), referenceBlocks_);
        write(name, image);
    }
    // The error two images of independent noise share: the bias of the method behind them.
    void bias(const std::string& name, const std::vector<float>& a, const std::vector<float>& b) const {
        state_.counters[name + "_bias"] = sharedErrorPsnr(a, b, reference_);
        state_.counters[name + "_8x8_bias"] = sharedErrorPsnr(blocks(a), blocks(b), referenceBlocks_);
    }
    void write(const std::string& name, const std::vector<float>& image) const {
        if (folder_) writePpm(std::string(folder_) + "/" + scene_ + "-" + name + ".ppm", image, width_, height_);
    }
    const std::vector<float>& reference() const { return reference_; }

private:
    std::vector<float> blocks(const std::vector<float>& image) const {
        return boxDownsampled(image, width_, height_, kDownsampling);
    }

    benchmark::State& state_;
    std::string scene_;
    std::vector<float> reference_;
    int width_, height_;
    std::vector<float> referenceBlocks_;
    const char* folder_;
};

void BM_RenderedQuality(benchmark::State& state, SceneFactory makeScene) {
    initTracerOnce();
    const SceneView scene(makeScene, kQualityWidth, kQualityHeight);
    for (auto _ : state) {
        std::map<int, Frame> frames =
            cachedPasses(scene.name(), scene.view(), kQualityWidth, kQualityHeight, {16, 32, 64, 256, kReferenceSamples});
        // The reference leaves out the first 256 samples, so that no compared
        // image shares samples with it: accumulation is a plain average.
        const Comparison compare(state, scene.name(), shown(laterSamples(frames[kReferenceSamples], frames[256]), false),
                                 kQualityWidth, kQualityHeight);
        for (int samples : {16, 64, 256}) compare("raw" + std::to_string(samples), shown(frames[samples], false));
        const std::vector<float> denoised = shown(frames[16], true);
        compare("denoised16", denoised);
        // The denoised image of the next 16 samples, independent of the first:
        // what its error shares with the first one's is the filter's bias.
        compare.bias("denoised16", denoised, shown(laterSamples(frames[32], frames[16]), true));
        // The same measures for the feature regression.
        const std::vector<float> regression = regressed(frames[16]);
        compare("regression16", regression);
        compare.bias("regression16", regression, regressed(laterSamples(frames[32], frames[16])));
        compare.write("reference", compare.reference());
    }
}

// Bias and noise of the denoised 16-sample image apart, per pixel and after
// 8 x 8 averaging: eight independent 16-sample frames (passes 1-16, 17-32,
// ...) denoised, against a reference of the 4096-sample render's later
// passes. The frames' mean less the reference is the method's bias (its
// share of the frames' noise taken out), their spread around the mean its
// noise; one frame's expected error is both. The pair of frames in
// BM_RenderedQuality gives the bias of one draw; here it comes with the
// noise's share, and bias_top50 says how much of the bias after 8 x 8 sits in
// its 50 worst blocks (a few edges, such as a box's shadow, or everywhere).
void BM_DenoiserBiasAndNoise(benchmark::State& state, SceneFactory makeScene) {
    initTracerOnce();
    constexpr int kFrames = 8, kSamples = 16, kReference = 4096, kTop = 50;
    const SceneView scene(makeScene, kQualityWidth, kQualityHeight);
    std::vector<int> keep;
    for (int i = 1; i <= kFrames; ++i) keep.push_back(kSamples * i);
    keep.push_back(kReference);
    const std::string name = std::string(scene.name()) + "Frames";
    for (auto _ : state) {
        std::map<int, Frame> frames = cachedPasses(name.c_str(), scene.view(), kQualityWidth, kQualityHeight, keep);
        const std::vector<float> reference = shown(laterSamples(frames[kReference], frames[kSamples * kFrames]), false);
        std::vector<std::vector<float>> denoised;
        for (int i = 0; i < kFrames; ++i)
            denoised.push_back(shown(i == 0 ? frames[kSamples] : laterSamples(frames[kSamples * (i + 1)], frames[kSamples * i]), true));
        for (const bool blocks : {false, true}) {
            auto scale = [&](const std::vector<float>& image) {
                return blocks ? boxDownsampled(image, kQualityWidth, kQualityHeight, kDownsampling) : image;
            };
            const std::vector<float> target = scale(reference);
            std::vector<std::vector<float>> images;
            for (const std::vector<float>& image : denoised) images.push_back(scale(image));
            // Per pixel (or block), over its RGB channels: squared bias and noise variance.
            const std::size_t pixels = target.size() / 4;
            std::vector<double> bias(pixels, 0.0);
            double noise = 0.0;
            for (std::size_t i = 0; i < target.size(); ++i) {
                if (i % 4 == 3) continue;
                double mean = 0.0, spread = 0.0;
                for (const std::vector<float>& image : images) mean += image[i] / kFrames;
                for (const std::vector<float>& image : images) spread += (image[i] - mean) * (image[i] - mean) / (kFrames - 1);
                bias[i / 4] += ((mean - target[i]) * (mean - target[i]) - spread / kFrames) / 3.0;
                noise += spread / 3.0;
            }
            double total = 0.0;
            for (double b : bias) total += b;
            std::sort(bias.rbegin(), bias.rend());
            double worst = 0.0;
            for (std::size_t i = 0; i < std::min<std::size_t>(kTop, pixels); ++i) worst += bias[i];
            auto decibels = [&](double sum) { return 10.0 * std::log10(double(pixels) / std::max(sum, 1e-30)); };
            const std::string suffix = blocks ? "_8x8" : "";
            state.counters["denoised16" + suffix] = decibels(total + noise);
            state.counters["denoised16" + suffix + "_bias"] = decibels(total);
            state.counters["denoised16" + suffix + "_noise"] = decibels(noise);
            if (blocks) state.counters["bias_top50"] = worst / total;
        }
    }
}

// The demo room at the size of the application's window, at the sample
// counts a user sees in the first seconds (the window stops at 30 by
// default). Coarse levels and noise estimates behave by the image's size:
// at 320 x 240 a shadow's edge spans a few pixels, here three times as many,
// and steps of the coarse pixels show that the small frame hides. The
// reference is a 256-sample render less its first 32 samples: noisy per
// pixel at this size (its noise adds the same to every per-pixel figure), and
// clean after 8 x 8 averaging.
void BM_WindowSizedDemoRoom(benchmark::State& state) {
    initTracerOnce();
    constexpr int kWidth = 960, kHeight = 494, kReference = 256;
    const SceneView scene(demoRoom, kWidth, kHeight);
    const std::string name = std::string(scene.name()) + "Window";
    for (auto _ : state) {
        std::map<int, Frame> frames = cachedPasses(name.c_str(), scene.view(), kWidth, kHeight, {16, 32, kReference});
        const Comparison compare(state, name.c_str(), shown(laterSamples(frames[kReference], frames[32]), false), kWidth,
                                 kHeight);
        for (int samples : {16, 32}) {
            compare("raw" + std::to_string(samples), shown(frames[samples], false));
            compare("denoised" + std::to_string(samples), shown(frames[samples], true));
        }
        // The next 16 samples alone: what shows in both 16-sample images is the filter's own.
        const std::vector<float> second = shown(laterSamples(frames[32], frames[16]), true);
        compare.write("denoised16_second", second);
        compare.bias("denoised16", shown(frames[16], true), second);
        // What the window converges to, for a look beside the early images.
        compare.write("denoised256", shown(frames[kReference], true));
    }
}

// The time of `repeats` applications of a denoiser to copies of the frame,
// each tone mapped first as the engine runs the two (the denoiser works behind
// the tone curve), after one that sizes its scratch; the frame is left as it came.
template <class AnyDenoiser>
Timing timedDenoising(Frame& frame, int repeats) {
    AnyDenoiser denoiser;
    const std::vector<float> raw = frame.color;
    Timing total;
    for (int i = 0; i <= repeats; ++i) {
        frame.color = raw;
        FrameView view = frame.view();
        applyToneMapper(engineToneMapping(), view);
        const Timing t = timed([&] { denoiser.apply(view); });
        if (i > 0) total.wall += t.wall, total.cpu += t.cpu;
    }
    frame.color = raw;
    return total;
}

// The CPU and wall time of one denoiser against one path-tracing pass at
// width x height (`repeats` of each), into the benchmark's counters under `prefix`.
template <class AnyDenoiser>
void denoiserVersusPass(benchmark::State& state, SceneFactory makeScene, const std::string& prefix, int width = 1920,
                        int height = 1080, int repeats = 3) {
    initTracerOnce();
    const SceneView scene(makeScene, width, height);
    for (auto _ : state) {
        Timing passes;
        Frame frame = std::move(renderPasses(scene.view(), width, height, {repeats + 1}, &passes)[repeats + 1]);
        const Timing denoising = timedDenoising<AnyDenoiser>(frame, repeats);
        state.counters["pass_ms"] = 1e3 * passes.wall / repeats;
        state.counters[prefix + "ms"] = 1e3 * denoising.wall / repeats;
        state.counters[prefix + "ratio_wall"] = denoising.wall / passes.wall;
        state.counters[prefix + "ratio_cpu"] = denoising.cpu / passes.cpu;
    }
}

// The engine's denoiser; the regression experiment apart (it takes a minute
// or more per scene), so that a filter can leave it out.
void BM_DenoiserVersusPass(benchmark::State& state, SceneFactory makeScene) {
    denoiserVersusPass<Denoiser>(state, makeScene, "denoise_");
}
void BM_RegressionVersusPass(benchmark::State& state, SceneFactory makeScene) {
    denoiserVersusPass<RegressionDenoiser>(state, makeScene, "regression_");
}
// The same at the size of the application's window (as BM_WindowSizedDemoRoom),
// where the application denoises every pass: a loop over the rows costs its
// barrier whatever the size, so the loops weigh more against a smaller pass.
void BM_WindowSizedDenoiserVersusPass(benchmark::State& state, SceneFactory makeScene) {
    denoiserVersusPass<Denoiser>(state, makeScene, "denoise_", 960, 494, 8);
}

// One denoiser application to a full-HD frame of a few samples, repeated for
// steady timings and for profiling (`perf record` on this benchmark alone):
// the frames come from IMAGEOPS_BENCH_CACHE where set.
void BM_DenoiseFullHd(benchmark::State& state, SceneFactory makeScene) {
    initTracerOnce();
    constexpr int kWidth = 1920, kHeight = 1080, kSamples = 4;
    const SceneView scene(makeScene, kWidth, kHeight);
    Frame frame = std::move(cachedPasses(scene.name(), scene.view(), kWidth, kHeight, {kSamples})[kSamples]);
    Denoiser denoiser;
    const std::vector<float> raw = frame.color;
    // Tone mapped first, as the engine runs the two (untimed).
    auto denoise = [&] {
        frame.color = raw;
        FrameView view = frame.view();
        applyToneMapper(engineToneMapping(), view);
        return timed([&] { denoiser.apply(view); });
    };
    denoise();  // sizes the scratch
    double cpu = 0.0;
    for (auto _ : state) cpu += denoise().cpu;
    state.counters["process_cpu_ms"] = 1e3 * cpu / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_RenderedQuality, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RenderedQuality, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RenderedQuality, DemoRoom, demoRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserBiasAndNoise, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserBiasAndNoise, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserBiasAndNoise, DemoRoom, demoRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowSizedDemoRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserVersusPass, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserVersusPass, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserVersusPass, DemoRoom, demoRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WindowSizedDenoiserVersusPass, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WindowSizedDenoiserVersusPass, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WindowSizedDenoiserVersusPass, DemoRoom, demoRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiseFullHd, SkylitRoom, skylitRoom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DenoiseFullHd, TexturedExterior, texturedExterior)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DenoiseFullHd, DemoRoom, demoRoom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RegressionVersusPass, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RegressionVersusPass, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RegressionVersusPass, DemoRoom, demoRoom)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
