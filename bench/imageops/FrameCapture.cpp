#include "FrameCapture.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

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
                                          OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_ALBEDO | OSP_FB_NORMAL | OSP_FB_DEPTH |
                                              OSP_FB_VISIBILITY);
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
        std::vector<float> colour = copy(OSP_FB_COLOR, 4);
        kept[pass] = Frame{colour, copy(OSP_FB_ALBEDO, 3), copy(OSP_FB_NORMAL, 3), copy(OSP_FB_DEPTH, 1), colour,
                           copy(OSP_FB_VARIANCE, 4), width, height, pass};
        kept[pass].visibility = copy(OSP_FB_VISIBILITY, 1);
    }
    ospRelease(fb);
    return kept;
}

namespace {

constexpr std::array kChannels = {&Frame::color, &Frame::albedo, &Frame::normal, &Frame::depth, &Frame::linear, &Frame::subset, &Frame::visibility};

std::string cachePath(const char* folder, const char* name, int width, int height, int samples) {
    return std::string(folder) + "/" + name + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
           std::to_string(samples) + ".frame";
}

bool readFrame(const std::string& path, Frame& frame) {
    std::ifstream in(path, std::ios::binary);
    for (auto channel : kChannels) {
        std::uint64_t size = 0;
        if (!in.read(reinterpret_cast<char*>(&size), sizeof size) || size > (std::uint64_t(1) << 32)) return false;
        (frame.*channel).resize(size);
        if (!in.read(reinterpret_cast<char*>((frame.*channel).data()), std::streamsize(size * sizeof(float)))) return false;
    }
    return true;
}

void writeFrame(const std::string& path, const Frame& frame) {
    std::ofstream out(path, std::ios::binary);
    for (auto channel : kChannels) {
        const std::uint64_t size = (frame.*channel).size();
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(reinterpret_cast<const char*>((frame.*channel).data()), std::streamsize(size * sizeof(float)));
    }
}

}  // namespace

std::map<int, Frame> cachedPasses(const char* name, const View& view, int width, int height,
                                  const std::vector<int>& keep) {
    const char* folder = std::getenv("IMAGEOPS_BENCH_CACHE");
    if (!folder) return renderPasses(view, width, height, keep);
    std::map<int, Frame> frames;
    for (int samples : keep) {
        Frame frame{{}, {}, {}, {}, {}, {}, width, height, samples};
        if (!readFrame(cachePath(folder, name, width, height, samples), frame)) {
            frames = renderPasses(view, width, height, keep);
            for (const auto& [count, rendered] : frames) writeFrame(cachePath(folder, name, width, height, count), rendered);
            return frames;
        }
        frames[samples] = std::move(frame);
    }
    return frames;
}

}  // namespace imageops_bench
