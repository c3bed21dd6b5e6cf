// How long the host's material call holds the main thread for one 8192 x 8192 texture (the
// largest the budget takes), as a JPEG and as a PNG of noise: the call as it is now (it hands
// the file to a decoding thread) against the call with the decode inside it, as it was, and
// the decode's own time on its thread. Measured in one run, with the load average, on a shared
// machine: the times are noisy, the ratio less so.
#include <FreeImage.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "AppRun.h"
#include "NoiseImage.h"
#include "engine/RaytraceImpl.h"

namespace {

using benchtextures::kSide;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The host's call for one textured material, in seconds.
double materialCall(engine::RaytraceImpl& engine, const std::string& path) {
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  const auto start = Clock::now();
  engine.AppendMaterial(-1, "textured", grey, grey, grey, 1, 0, 0, 0, 0, 0, 1, true, path.c_str(), 0, 0, false, "", 1);
  return secondsSince(start);
}

void measure(const char* name, const std::filesystem::path& file) {
  double before = 0, now = 0, decode = 0;
  {
    // As before: the call returned once the texture was decoded and in the material.
    engine::RaytraceImpl engine;
    const auto start = Clock::now();
    materialCall(engine, file.string());
    engine.scene().textures.awaitDecodes();
    engine.scene().AttachArrivedTextures();
    before = secondsSince(start);
  }
  {
    engine::RaytraceImpl engine;
    const auto start = Clock::now();
    now = materialCall(engine, file.string());
    engine.scene().textures.awaitDecodes();
    decode = secondsSince(start);
  }
  std::printf("%-5s %6.0f MB  call with the decode inside: %7.3f s  call now: %9.6f s  (%.0fx shorter)  "
              "decode on its thread: %6.3f s\n",
              name, std::filesystem::file_size(file) / 1e6, before, now, before / now, decode);
}

}  // namespace

int main() {
  engine::RaytraceImpl::InitFreeImage();
  char pattern[] = "/tmp/texture-decode-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const std::filesystem::path jpeg = folder / "noise.jpg", png = folder / "noise.png";
  std::printf("writing %d x %d noise as JPEG and PNG...\n", kSide, kSide);
  benchtextures::WriteNoise(FIF_JPEG, JPEG_QUALITYGOOD, jpeg);
  benchtextures::WriteNoise(FIF_PNG, PNG_Z_BEST_SPEED, png);
  std::printf("load average %s\n", benchsupport::LoadAverage().c_str());
  measure("JPEG", jpeg);
  measure("PNG", png);
  std::printf("load average %s\n", benchsupport::LoadAverage().c_str());
  std::filesystem::remove_all(folder);
  engine::RaytraceImpl::QuitFreeImage();
  return 0;
}
