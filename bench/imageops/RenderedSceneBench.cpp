// The denoiser on frames of the real path tracer, through the public API:
//  - image quality: PSNR against a long reference render of raw images at 16,
//    64 and 256 samples per pixel and of the denoised 16-sample image, all
//    tone mapped as the engine shows them. The goal is a denoised 16-sample
//    image better than the raw 256-sample one.
//  - cost: the denoiser's time against one path-tracing pass at full HD, in
//    wall and in process CPU time (the latter stays fair on a busy machine).
//    The goal is at most a quarter of a pass.
// Two scenes: a room lit mostly indirectly through a skylight, and an
// exterior of textured ground and boxes in sun.

#include "ImageComparison.h"
#include "ImageOperations.h"
#include "tracer/osp.h"
#include "tracer/testkit/TestScene.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tracer::imageops;
using imageops_bench::engineToneMapping;
using imageops_bench::psnr;

constexpr int kQualityWidth = 320, kQualityHeight = 240;
// A 4096-sample reference would take minutes on a shared machine; at 1024
// samples (768 once the compared ones are taken out) its own noise sits well
// below the compared images' noise.
constexpr int kReferenceSamples = 1024;

struct Vec3 {
    float x, y, z;
};

// Quads grouped by material, turned into one mesh and instance per material.
class SceneBuilder {
public:
    void addQuad(const std::array<Vec3, 4>& corners, Vec3 normal, Vec3 colour) {
        Mesh& mesh = meshes_[{colour.x, colour.y, colour.z}];
        const auto base = uint32_t(mesh.positions.size() / 3);
        for (const Vec3& c : corners) {
            mesh.positions.insert(mesh.positions.end(), {c.x, c.y, c.z});
            mesh.normals.insert(mesh.normals.end(), {normal.x, normal.y, normal.z});
        }
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    // An axis-aligned box; `inward` turns it into a room, `top` false leaves
    // it open above.
    void addBox(Vec3 lo, Vec3 hi, Vec3 colour, bool inward = false, bool top = true) {
        const float s = inward ? -1.f : 1.f;
        addQuad({{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}, {0, -s, 0}, colour);
        if (top)
            addQuad({{{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}}, {0, s, 0}, colour);
        addQuad({{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}}, {-s, 0, 0}, colour);
        addQuad({{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}}, {s, 0, 0}, colour);
        addQuad({{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}}, {0, 0, -s}, colour);
        addQuad({{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}, {0, 0, s}, colour);
    }

    OSPWorld build(Vec3 sunDirection, float sunIrradiance, float skyRadiance) const {
        std::vector<OSPInstance> instances;
        for (const auto& [colour, mesh] : meshes_) {
            OSPGeometry geometry = ospNewGeometry("mesh");
            setArray(geometry, "vertex.position", OSP_VEC3F, mesh.positions, mesh.positions.size() / 3);
            setArray(geometry, "vertex.normal", OSP_VEC3F, mesh.normals, mesh.normals.size() / 3);
            setArray(geometry, "index", OSP_VEC3UI, mesh.indices, mesh.indices.size() / 3);
            ospCommit(geometry);
            OSPMaterial material = tracer_test::newDiffuse(colour[0], colour[1], colour[2]);
            instances.push_back(tracer_test::newInstance(geometry, material));
            for (OSPObject o : {OSPObject(geometry), OSPObject(material)}) ospRelease(o);
        }
        OSPLight sun = ospNewLight("distant");
        ospSetVec3f(sun, "direction", sunDirection.x, sunDirection.y, sunDirection.z);
        ospSetFloat(sun, "intensity", sunIrradiance);
        ospSetFloat(sun, "angularDiameter", 0.53f);
        ospCommit(sun);
        OSPTexture skyMap = ospNewTexture("texture2d");
        ospSetUInt(skyMap, "format", OSP_TEXTURE_RGBA32F);
        setArray(skyMap, "data", OSP_VEC4F, std::vector<float>{0.6f, 0.75f, 1.f, 1.f, 0.6f, 0.75f, 1.f, 1.f}, 2, 1);
        ospCommit(skyMap);
        OSPLight sky = ospNewLight("hdri");
        ospSetObject(sky, "map", skyMap);
        ospSetFloat(sky, "intensity", skyRadiance);
        ospCommit(sky);
        const std::vector<OSPLight> lights = {sun, sky};
        OSPWorld world = ospNewWorld();
        setArray(world, "instance", OSP_INSTANCE, instances, instances.size());
        setArray(world, "light", OSP_LIGHT, lights, lights.size());
        ospCommit(world);
        for (OSPInstance i : instances) ospRelease(i);
        for (OSPObject o : {OSPObject(sun), OSPObject(sky), OSPObject(skyMap)}) ospRelease(o);
        return world;
    }

private:
    struct Mesh {
        std::vector<float> positions, normals;
        std::vector<uint32_t> indices;
    };

    template <class T>
    static void setArray(OSPObject object, const char* name, OSPDataType type, const std::vector<T>& values,
                         std::size_t items1, std::size_t items2 = 1) {
        OSPData shared = ospNewSharedData(values.data(), type, items1, 0, items2);
        OSPData owned = ospNewData(type, items1, items2);
        ospCopyData(shared, owned);
        ospRelease(shared);
        ospSetParam(object, name, OSP_DATA, &owned);
        ospRelease(owned);
    }

    std::map<std::array<float, 3>, Mesh> meshes_;
};

struct TestScene {
    OSPWorld world;
    Vec3 eye, target;
};

TestScene skylitRoom() {
    SceneBuilder b;
    const Vec3 wall{0.8f, 0.78f, 0.72f}, floor{0.55f, 0.4f, 0.25f};
    b.addBox({-2.f, 0.f, -2.f}, {2.f, 3.f, 2.f}, wall, true, false);
    // The floor gets its own colour, drawn just above the room's.
    b.addQuad({{{-2.f, 0.001f, -2.f}, {-2.f, 0.001f, 2.f}, {2.f, 0.001f, 2.f}, {2.f, 0.001f, -2.f}}}, {0, 1, 0}, floor);
    // The ceiling: four panels around a skylight, the room's only opening.
    const float hole = 0.45f, ceiling = 3.f;
    const Vec3 down{0, -1, 0};
    b.addQuad({{{-2.f, ceiling, -2.f}, {2.f, ceiling, -2.f}, {2.f, ceiling, -hole}, {-2.f, ceiling, -hole}}}, down, wall);
    b.addQuad({{{-2.f, ceiling, hole}, {2.f, ceiling, hole}, {2.f, ceiling, 2.f}, {-2.f, ceiling, 2.f}}}, down, wall);
    b.addQuad({{{-2.f, ceiling, -hole}, {-hole, ceiling, -hole}, {-hole, ceiling, hole}, {-2.f, ceiling, hole}}}, down, wall);
    b.addQuad({{{hole, ceiling, -hole}, {2.f, ceiling, -hole}, {2.f, ceiling, hole}, {hole, ceiling, hole}}}, down, wall);
    b.addBox({-1.2f, 0.f, -1.3f}, {-0.2f, 0.9f, -0.5f}, {0.7f, 0.15f, 0.1f});
    b.addBox({0.5f, 0.f, -0.2f}, {1.1f, 1.6f, 0.4f}, {0.2f, 0.35f, 0.6f});
    return {b.build({0.25f, -1.f, 0.15f}, 4.f, 0.6f), {1.7f, 1.4f, 1.8f}, {-0.8f, 0.7f, -1.2f}};
}

TestScene texturedExterior() {
    SceneBuilder b;
    for (int i = -8; i < 8; ++i)
        for (int j = -8; j < 8; ++j) {
            const Vec3 tile = (i + j) % 2 ? Vec3{0.7f, 0.68f, 0.6f} : Vec3{0.25f, 0.3f, 0.2f};
            const float x = float(i), z = float(j);
            b.addQuad({{{x, 0.f, z}, {x, 0.f, z + 1.f}, {x + 1.f, 0.f, z + 1.f}, {x + 1.f, 0.f, z}}}, {0, 1, 0}, tile);
        }
    b.addBox({-2.f, 0.f, -2.f}, {0.f, 1.5f, 0.f}, {0.8f, 0.8f, 0.8f});
    b.addBox({1.f, 0.f, -1.f}, {2.f, 3.f, 1.f}, {0.6f, 0.2f, 0.15f});
    b.addBox({-1.f, 0.f, 2.f}, {1.f, 0.7f, 3.f}, {0.2f, 0.3f, 0.7f});
    return {b.build({-0.5f, -1.f, -0.35f}, 3.f, 0.5f), {7.f, 3.5f, 8.f}, {0.f, 0.6f, 0.f}};
}
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Timing {
    double wall = 0.0, cpu = 0.0;
};

Timing timed(const std::function<void()>& work) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
            processCpuSeconds() - cpuStart};
}

struct Frame {
    std::vector<float> color, albedo, normal, depth;
    int width, height, samples;

    FrameView view() {
        return FrameView{width, height, color.data(), albedo.data(), normal.data(), depth.data(), samples};
    }
};

// Renders passes into a fresh frame buffer and hands out copies of its
// channels after each pass count listed in `keep`; `passTime`, if given, adds
// up the time of every pass after the first.
std::map<int, Frame> render(const TestScene& scene, int width, int height, const std::vector<int>& keep,
                            Timing* passTime = nullptr) {
    OSPCamera camera = ospNewCamera("perspective");
    const Vec3 d{scene.target.x - scene.eye.x, scene.target.y - scene.eye.y, scene.target.z - scene.eye.z};
    ospSetVec3f(camera, "position", scene.eye.x, scene.eye.y, scene.eye.z);
    ospSetVec3f(camera, "direction", d.x, d.y, d.z);
    ospSetVec3f(camera, "up", 0.f, 1.f, 0.f);
    ospSetFloat(camera, "fovy", 60.f);
    ospSetFloat(camera, "aspect", float(width) / float(height));
    ospCommit(camera);
    OSPRenderer renderer = ospNewRenderer("pathtracer");
    ospSetInt(renderer, "lightSamples", 1);
    ospCommit(renderer);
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
        const Timing t = timed([&] { ospRenderFrameBlocking(fb, renderer, camera, scene.world); });
        if (passTime && pass > 1) passTime->wall += t.wall, passTime->cpu += t.cpu;
        if (std::find(keep.begin(), keep.end(), pass) == keep.end()) continue;
        kept[pass] = Frame{copy(OSP_FB_COLOR, 4), copy(OSP_FB_ALBEDO, 3), copy(OSP_FB_NORMAL, 3),
                           copy(OSP_FB_DEPTH, 1), width, height, pass};
    }
    for (OSPObject o : {OSPObject(camera), OSPObject(renderer), OSPObject(fb)}) ospRelease(o);
    return kept;
}

// Tone mapped as the engine shows a pass, optionally denoised after.
std::vector<float> shown(Frame frame, bool denoise) {
    FrameView view = frame.view();
    applyToneMapper(engineToneMapping(), view);
    if (denoise) Denoiser().apply(view);
    return frame.color;
}

using SceneFactory = TestScene (*)();

void initTracerOnce() {
    static const bool initialised = (ospInit(), true);
    (void)initialised;
}

void BM_RenderedQuality(benchmark::State& state, SceneFactory makeScene) {
    initTracerOnce();
    const TestScene scene = makeScene();
    for (auto _ : state) {
        std::map<int, Frame> frames = render(scene, kQualityWidth, kQualityHeight, {16, 64, 256, kReferenceSamples});
        // The reference leaves out the first 256 samples, so that no compared
        // image shares samples with it: accumulation is a plain average.
        Frame independent = frames[kReferenceSamples];
        const Frame& early = frames[256];
        const float total = float(kReferenceSamples), shared = 256.f;
        for (std::size_t i = 0; i < independent.color.size(); ++i)
            independent.color[i] = (total * independent.color[i] - shared * early.color[i]) / (total - shared);
        const std::vector<float> reference = shown(independent, false);
        for (int samples : {16, 64, 256})
            state.counters["raw" + std::to_string(samples)] = psnr(shown(frames[samples], false), reference);
        state.counters["denoised16"] = psnr(shown(frames[16], true), reference);
    }
    ospRelease(scene.world);
}

void BM_DenoiserVersusPass(benchmark::State& state, SceneFactory makeScene) {
    initTracerOnce();
    const TestScene scene = makeScene();
    constexpr int kWidth = 1920, kHeight = 1080, kRepeats = 3;
    for (auto _ : state) {
        Timing passes;
        Frame frame = std::move(render(scene, kWidth, kHeight, {kRepeats + 1}, &passes)[kRepeats + 1]);
        Denoiser denoiser;
        std::vector<float> raw = frame.color;
        FrameView warmup = frame.view();
        denoiser.apply(warmup);  // sizes the scratch buffers
        const Timing denoising = timed([&] {
            for (int i = 0; i < kRepeats; ++i) {
                frame.color = raw;
                FrameView view = frame.view();
                denoiser.apply(view);
            }
        });
        state.counters["pass_ms"] = 1e3 * passes.wall / kRepeats;
        state.counters["denoise_ms"] = 1e3 * denoising.wall / kRepeats;
        state.counters["ratio_wall"] = denoising.wall / passes.wall;
        state.counters["ratio_cpu"] = denoising.cpu / passes.cpu;
    }
    ospRelease(scene.world);
}

BENCHMARK_CAPTURE(BM_RenderedQuality, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RenderedQuality, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserVersusPass, SkylitRoom, skylitRoom)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DenoiserVersusPass, TexturedExterior, texturedExterior)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
