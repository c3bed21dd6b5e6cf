// What a light slider costs on the rendering thread: committing the sky light ("hdri") and the
// sun ("distant") with a new "intensity", as the engine applies the light factors, beside
// committing the sky over a new map (a new sky); and a light-emitting material's intensity, the
// other thing the light factors commit. The sky is the engine's default panorama,
// 4096 x 2048 float texels shared with the application; wall time of the committing thread
// (the tables are made on the TBB pool, so a busy machine stretches it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tracer/osp.h"
#include "tracer/testkit/TestScene.h"

namespace {

using tracer_test::Handle;

constexpr int kSkyWidth = 4096, kSkyHeight = 2048;

// A blue gradient with a sun: every texel differs from the first, as in a drawn sky.
const std::vector<float>& skyTexels() {
  static const std::vector<float> texels = [] {
    std::vector<float> t(size_t(4) * kSkyWidth * kSkyHeight);
    for (int y = 0; y < kSkyHeight; ++y) {
      for (int x = 0; x < kSkyWidth; ++x) {
        float* p = &t[(size_t(y) * kSkyWidth + size_t(x)) * 4];
        const float elevation = float(y) / float(kSkyHeight);
        const float glow = 0.05f * (1.f + std::sin(float(x) * 0.003f));
        p[0] = 0.2f + 0.5f * elevation + glow;
        p[1] = 0.3f + 0.5f * elevation + glow;
        p[2] = 0.6f + 0.4f * elevation;
        p[3] = 1.f;
        if (std::abs(x - 1200) < 12 && std::abs(y - 1500) < 12) p[0] = p[1] = p[2] = 5e4f;
      }
    }
    return t;
  }();
  return texels;
}

OSPTexture newSkyTexture() {
  OSPTexture texture = ospNewTexture("texture2d");
  ospSetUInt(texture, "format", OSP_TEXTURE_RGBA32F);
  OSPData data = ospNewSharedData(skyTexels().data(), OSP_VEC4F, kSkyWidth, 0, kSkyHeight);
  ospSetParam(texture, "data", OSP_DATA, &data);
  ospRelease(data);
  ospCommit(texture);
  return texture;
}

struct Sky {
  Handle texture{newSkyTexture()};
  Handle light{ospNewLight("hdri")};
  Sky() {
    ospSetObject(light, "map", texture);
    ospCommit(light);
  }
};

void skyIntensityCommit(benchmark::State& state) {
  Sky sky;
  int i = 0;
  for (auto _ : state) {
    ospSetFloat(sky.light, "intensity", 0.5f + float(++i % 2));
    ospCommit(sky.light);
  }
}

void sunIntensityCommit(benchmark::State& state) {
  Handle sun(ospNewLight("distant"));
  int i = 0;
  for (auto _ : state) {
    ospSetFloat(sun, "intensity", 0.5f + float(++i % 2));
    ospCommit(sun);
  }
}

// A light-emitting material given its share of the light factors, as the engine does for each
// one; the rough thin sheet tabulates its transmission at every commit.
void emissiveMaterialIntensityCommit(benchmark::State& state) {
  Handle material(ospNewMaterial("principled"));
  ospSetVec3f(material, "emissiveColor", 1.f, 0.9f, 0.8f);
  if (state.range(0) == 1) {
    ospSetBool(material, "thin", true);
    ospSetFloat(material, "transmission", 1.f);
    ospSetFloat(material, "roughness", 0.5f);
    ospSetFloat(material, "ior", 1.5f);
  }
  int i = 0;
  for (auto _ : state) {
    ospSetFloat(material, "intensity", 0.5f + float(++i % 2));
    ospCommit(material);
  }
}

// A new sky: the texture made and committed again over the same texels, then the light.
void skyMapCommit(benchmark::State& state) {
  Sky sky;
  for (auto _ : state) {
    Handle texture(newSkyTexture());
    ospSetObject(sky.light, "map", texture);
    ospCommit(sky.light);
  }
}

}  // namespace

BENCHMARK(skyIntensityCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sunIntensityCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(emissiveMaterialIntensityCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(skyMapCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
