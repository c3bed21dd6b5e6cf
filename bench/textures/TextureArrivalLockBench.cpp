// How long the main thread is held by an 8192 x 8192 texture. While it arrives in a rendering
// window: the main thread queues a camera move every few milliseconds as a walk does, and each
// move's wait for the parameter lock is timed, before the texture's decode ends and from then
// until the texture is in the picture. When it arrived before the rendering was prepared: how
// long the preparation takes. Measured in one run, with the load average, on a shared machine:
// the times are noisy.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "AppRun.h"
#include "HeldDecodes.h"
#include "HostModel.h"
#include "NoiseImage.h"
#include "engine/RaytraceImpl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuietSpell = std::chrono::seconds(2);
constexpr auto kBound = std::chrono::seconds(120);
constexpr int kCheckerIndex = 5;  // the yard's textured material
constexpr uint64_t kCheckerId = 1005;

std::atomic<int> passes{0};
// The rendering thread's longest time between two passes' ends, in seconds (the thread's own).
double longestPassGap = 0;
Clock::time_point lastPassEnd;

void passEnded(void*, const wchar_t*) {
  const auto now = Clock::now();
  if (passes++ > 0) longestPassGap = std::max(longestPassGap, std::chrono::duration<double>(now - lastPassEnd).count());
  lastPassEnd = now;
}

struct Waits {
  double longest = 0, total = 0;
  int count = 0;
  void add(double seconds) {
    longest = std::max(longest, seconds);
    total += seconds;
    ++count;
  }
};

// Queues camera moves until `done` holds, timing each one.
template <class Predicate>
Waits walk(engine::RaytraceImpl& engine, Predicate done) {
  Waits waits;
  const float direction[3] = {0, 0, -1}, up[3] = {0, 1, 0}, target[3] = {0, 0, 0};
  for (int step = 0; !done(); ++step) {
    const float position[3] = {static_cast<float>(step % 7), 0, 480};
    const auto start = Clock::now();
    engine.SetCamera(position, direction, up, engine::yard::kCameraFov, target, false, 0, 1);
    waits.add(std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return waits;
}

void report(const char* when, const Waits& waits) {
  std::printf("%-40s longest wait %8.1f ms  mean %6.2f ms  over %d moves\n", when, waits.longest * 1e3,
              waits.count ? waits.total / waits.count * 1e3 : 0.0, waits.count);
}

// The yard with its textured square made reflective and relief-mapped (the costliest
// conversion), rendering for as long as the bench runs.
void sendYard(engine::RaytraceImpl& engine, const std::filesystem::path& texture) {
  engine::RenderCallbacks callbacks;
  callbacks.finish = [](void*, bool) {};
  callbacks.progress = [](void*, float) {};
  callbacks.message = passEnded;
  engine.SetCallbacks(callbacks);
  engine.SetSkyFaceSize(16, 16);
  engine::SendYard(engine, texture.string(), 80, 60);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  engine.AppendMaterial(kCheckerIndex, "Checker", grey, grey, grey, 1, 0, 0.6f, 0, 0, 0, 1, true, texture.c_str(), 1.0f,
                        0, false, "", kCheckerId);
  engine.SetTerminationCriteria(engine::TerminationCriteria_Samples, 1 << 30);
}

// The main thread's preparation of a model whose texture was decoded before it (an empty path:
// without the texture).
void measurePreparation(const char* what, const std::filesystem::path& texture) {
  engine::RaytraceImpl engine;
  sendYard(engine, texture);
  engine.scene().textures.awaitDecodes();
  const auto start = Clock::now();
  engine.PrepareRendering(false);
  std::printf("%-40s %8.1f ms on the main thread\n", what,
              std::chrono::duration<double>(Clock::now() - start).count() * 1e3);
}

}  // namespace

int main() {
  engine::RaytraceImpl::InitFreeImage();
  char pattern[] = "/tmp/texture-arrival-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const std::filesystem::path jpeg = folder / "noise.jpg";
  std::printf("writing %d x %d noise as JPEG...\n", benchtextures::kSide, benchtextures::kSide);
  benchtextures::WriteNoise(FIF_JPEG, JPEG_QUALITYGOOD, jpeg);
  std::printf("load average %s\n", benchsupport::LoadAverage().c_str());
  {
    testsupport::HeldDecodes held;
    engine::RaytraceImpl engine;
    sendYard(engine, jpeg);
    engine.PrepareRendering(false);
    engine.StartRenderingLoop();

    const auto quietEnd = Clock::now() + kQuietSpell;
    report("while the texture decodes:", walk(engine, [&] { return Clock::now() >= quietEnd; }));

    // The decode ends on its thread; the walk goes on until the rendering has taken the
    // texture and rendered a few passes with it.
    std::atomic<bool> decoded{false};
    held.release();
    std::thread awaiting([&] {
      engine.scene().textures.awaitDecodes();
      decoded = true;
    });
    const auto bound = Clock::now() + kBound;
    int passesAtDecode = -1;
    const Waits arrival = walk(engine, [&] {
      if (Clock::now() >= bound) return true;
      if (!decoded) return false;
      if (passesAtDecode < 0) passesAtDecode = passes;
      return passes >= passesAtDecode + 5;
    });
    awaiting.join();
    report("from the decode's end until it shows:", arrival);
    engine.QuitRenderingLoop();
    std::printf("%-40s %8.1f ms between two passes (the conversion)\n", "the rendering thread's longest gap:",
                longestPassGap * 1e3);
  }
  measurePreparation("preparing with the texture decoded:", jpeg);
  measurePreparation("preparing without a texture:", "");
  std::printf("load average %s\n", benchsupport::LoadAverage().c_str());
  std::filesystem::remove_all(folder);
  engine::RaytraceImpl::QuitFreeImage();
  return 0;
}
