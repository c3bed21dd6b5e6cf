#pragma once

// Progressive rendering through the public API with copies of the frame
// buffer's channels taken after chosen pass counts, for the benchmarks that
// feed real frames to the image operations.

#include "ImageOperations.h"
#include "tracer/osp.h"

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
    std::vector<float> color, albedo, normal, depth;
    int width = 0, height = 0, samples = 0;

    tracer::imageops::FrameView view() {
        return {width, height, color.data(), albedo.data(), normal.data(), depth.data(), samples};
    }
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
