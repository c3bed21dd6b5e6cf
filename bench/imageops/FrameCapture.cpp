#include "FrameCapture.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace imageops_bench {

void initTracerOnce() {
    static const bool initialised = (ospInit(), true);
    (void)initialised;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::map<int, Frame> renderPasses(const View& view, int width, int height, const std::vector<int>& keep,
                                  Timing* passTime) {
    OSPFrameBuffer fb = ospNewFrameBuffer(width, height, OSP_FB_RGBA32F,
                                          OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_ALBEDO | OSP_FB_NORMAL | OSP_FB_DEPTH);
    ospCommit(fb);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    auto copy = [&](OSPFrameBufferChannel channel, std::size_t floats) {
        const auto* mapped = static_cast<const float*>(ospMapFrameBuffer(fb, channel));
        std::vector<float> out(mapped, mapped + floats * pixels);
        ospUnmapFrameBuffer(mapped, fb);
        return out;
    };
    std::map<int, Frame> kept;
    for (int pass = 1; pass <= keep.back(); ++pass) {
        const Timing t = timed([&] { ospRenderFrameBlocking(fb, view.renderer, view.camera, view.world); });
        if (passTime && pass > 1) passTime->wall += t.wall, passTime->cpu += t.cpu;
        if (std::find(keep.begin(), keep.end(), pass) == keep.end()) continue;
        kept[pass] = Frame{copy(OSP_FB_COLOR, 4), copy(OSP_FB_ALBEDO, 3), copy(OSP_FB_NORMAL, 3),
                           copy(OSP_FB_DEPTH, 1), width, height, pass};
    }
    ospRelease(fb);
    return kept;
}

}  // namespace imageops_bench
