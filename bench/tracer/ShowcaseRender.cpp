// Renders the showcase of the tracer's materials and lights (ShowcaseScene.h) to a PNG for a
// look by eye.
//
// Usage: tracer_showcase [output.png] [--spp=N] [--size=W,H]
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ShowcaseScene.h"
#include "tracer/osp.h"

namespace {

// Clamps to 0..1 so negative or over-bright samples saturate, then applies the sRGB curve: linear
// below 0.0031308, power 1/2.4 above. For example, 0.5 gives 1.055 × 0.7492 − 0.055 ≈ 0.7354,
// which is 187.5 after scaling and rounds to 188.
uint8_t toSrgb8(float linear) {
  const float c = std::clamp(linear, 0.f, 1.f);
  const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.f / 2.4f) - 0.055f;
  return uint8_t(std::lround(255.f * s));
}

}  // namespace

int main(int argc, char** argv) {
  std::string output = "/tmp/tracer_showcase.png";
  int spp = 256, width = 640, height = 400;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // rfind with position 0 is a prefix test. atoi yields 0 for non-numeric text, which the clamp
    // lifts to 1.
    if (a.rfind("--spp=", 0) == 0) spp = std::clamp(std::atoi(a.c_str() + 6), 1, 100000);
    else if (a.rfind("--size=", 0) == 0) std::sscanf(a.c_str() + 7, "%d,%d", &width, &height);
    else output = a;
  }
  // sscanf's result is not checked, so the clamps keep each side within 16..4096 whatever it left
  // there.
  width = std::clamp(width, 16, 4096);
  height = std::clamp(height, 16, 4096);
  ospInit(nullptr, nullptr);

  bool saved = false;
  {
    // The inner scope releases the scene's objects and the frame buffer before ospShutdown runs.
    const ShowcaseScene scene(width, height);
    OSPFrameBuffer fb = ospNewFrameBuffer(width, height, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM);
    // With OSP_FB_ACCUM each blocking call adds one sample per pixel to the running average, so
    // spp calls give spp samples per pixel.
    for (int i = 0; i < spp; ++i) ospRenderFrameBlocking(fb, scene.renderer, scene.camera, scene.world);

    const auto* pixels = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
    FIBITMAP* image = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
      BYTE* row = FreeImage_GetScanLine(image, y);  // FreeImage's row 0 is the bottom, as ours
      for (int x = 0; x < width; ++x) {
        // RGBA32F stores four floats per pixel; alpha is read past and not written.
        const float* p = pixels + 4 * (size_t(y) * width + x);
        row[3 * x + FI_RGBA_RED] = toSrgb8(p[0]);
        row[3 * x + FI_RGBA_GREEN] = toSrgb8(p[1]);
        row[3 * x + FI_RGBA_BLUE] = toSrgb8(p[2]);
      }
    }
    ospUnmapFrameBuffer(pixels, fb);
    ospRelease(fb);
    saved = FreeImage_Save(FIF_PNG, image, output.c_str()) != 0;
    FreeImage_Unload(image);
  }
  ospShutdown();
  std::printf("%s %s (%dx%d, %d spp)\n", saved ? "wrote" : "could not write", output.c_str(), width,
              height, spp);
  return saved ? 0 : 1;
}
