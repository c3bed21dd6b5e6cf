#pragma once

// Progressive rendering through the public API with copies of the frame
// buffer's channels taken after chosen pass counts, for the benchmarks that
// feed real frames to the image operations.

#include "ImageOperations.h"
#include "tracer/osp.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace imageops_bench {

struct Timing {
    double wall = 0.0, cpu = 0.0;
};

// Wall and process CPU time of `work` (the latter stays fair on a busy machine).
template <class Work>
Timing timed(const Work& work);

struct Frame {
    // `linear` is the colour as rendered, which image operations leave alone;
    // `subset` the VARIANCE channel (the mean of every second pass).
    std::vector<float> color, albedo, normal, depth, linear, subset;
    int width = 0, height = 0, samples = 0;
    std::vector<float> visibility;  // empty where the frame has none

    tracer::imageops::FrameView view() {
        tracer::imageops::FrameView v{width, height, color.data(), albedo.data(), normal.data(), depth.data(), samples};
        v.linearColor = linear.data();
        v.subsetColor = subset.data();
        v.subsetSampleCount = subsetSamples(samples);
        // IMAGEOPS_BENCH_NO_VISIBILITY set: the denoiser without the renderer's visibility guide.
        v.visibility = visibility.empty() || std::getenv("IMAGEOPS_BENCH_NO_VISIBILITY") ? nullptr : visibility.data();
        return v;
    }
    // How many passes the VARIANCE channel holds after `samples` of them.
    static int subsetSamples(int samples) { return samples > 1 ? samples / 2 : 1; }
};

struct View {
    OSPWorld world;
    OSPCamera camera;
    OSPRenderer renderer;
};

// Renders passes of one sample per pixel into a fresh frame buffer with every
// guide channel and returns copies of its channels after each pass count
// listed in `keep` (ascending); `passTime`, if given, adds up the time of
// every pass after the first.
std::map<int, Frame> renderPasses(const View& view, int width, int height, const std::vector<int>& keep,
                                  Timing* passTime = nullptr);

// As renderPasses; with IMAGEOPS_BENCH_CACHE set to a folder, the frames are
// kept there under `name` and read back on later runs instead of rendered
// (empty the folder when the renderer changes).
std::map<int, Frame> cachedPasses(const char* name, const View& view, int width, int height,
                                  const std::vector<int>& keep);

// The benchmarks share one tracer, initialised by the first that needs it.
void initTracerOnce();

double processCpuSeconds();
double wallSeconds();

template <class Work>
Timing timed(const Work& work) {
    const double wallStart = wallSeconds(), cpuStart = processCpuSeconds();
    work();
    return {wallSeconds() - wallStart, processCpuSeconds() - cpuStart};
}

}  // namespace imageops_bench
