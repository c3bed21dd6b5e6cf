#include "sky/SkyUpdater.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "platform/SystemLog.h"
#include "sky/SkyConditions.h"
#include "sky/SkyLock.h"
#include "sky/SkyThread.h"
#include "skykit/Atmosphere.h"
#include "skykit/OpenGLDevice.h"

namespace engine {

namespace {

// The kit's radiance over 75 gives the path tracer's environment in its units.
constexpr float kPanoramaScale = 1.0f / 75.0f;
// How often a waiting rendering thread asks whether it should stop waiting.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// The first full-size block is paged in by slices of this many bytes (about a millisecond
// each), between which a request may stop it.
constexpr size_t kPageInSlice = size_t{4} << 20;

}  // namespace

SkyUpdater::SkyUpdater(SilverLining::Atmosphere* atmosphere, OpenGLDevice* device)
    : atmosphere_(atmosphere), device_(device) {}

void SkyUpdater::Prepare() {
  SkyThread::Instance().Post([self = shared_from_this()] {
    // A fresh 128 MiB block costs its page faults (20-40 ms) at the first write: pay them here
    // while the sky thread has nothing else to do, but give way to the first request, whose
    // quick look must not wait for them; its full panorama pays for the rest as it is read.
    auto* bytes = reinterpret_cast<char*>(self->FreeBuffer(kWidth, kHeight).get());
    const size_t size = sizeof(float) * 4 * kWidth * kHeight;
    for (size_t done = 0; done < size && self->latest_.load() == 0; done += kPageInSlice)
      std::memset(bytes + done, 0, std::min(kPageInSlice, size - done));
  });
}

void SkyUpdater::Request(int32_t preset, const SunSettings& sun, bool quickFirst) {
  const uint64_t id = ++lastId_;
  latest_ = id;
  SkyThread::Instance().Post(
      [self = shared_from_this(), order = Order{preset, sun, quickFirst}, id] { self->Draw(order, id); });
}

void SkyUpdater::Cancel() { latest_ = 0; }

std::optional<SkyPanorama> SkyUpdater::Take() {
  std::lock_guard lock(readyMutex_);
  std::optional<SkyPanorama> taken;
  if (ready_ && readyId_ == latest_.load()) taken = std::move(ready_);
  if (taken && taken->full) fullTakenId_ = readyId_;
  ready_.reset();
  return taken;
}

bool SkyUpdater::AwaitingFullSky() const {
  const uint64_t latest = latest_.load();
  return latest != 0 && latest != fullTakenId_ && latest != failedId_.load();
}

bool SkyUpdater::DrawingFailed() const {
  const uint64_t latest = latest_.load();
  return latest != 0 && latest == failedId_.load();
}

std::optional<SkyLight> SkyUpdater::TakeFailure() {
  std::lock_guard lock(readyMutex_);
  const uint64_t latest = latest_.load();
  if (latest == 0 || latest != failedId_.load() || latest == failureTakenId_) return std::nullopt;
  failureTakenId_ = latest;
  return failedLight_;
}

bool SkyUpdater::WaitForPanorama(const std::function<bool()>& stop) {
  std::unique_lock lock(readyMutex_);
  while (!(ready_ && readyId_ == latest_.load())) {
    if (DrawingFailed() || stop()) return false;
    readyChanged_.wait_for(lock, kWaitSlice);
  }
  return true;
}

void SkyUpdater::SetOnReady(std::function<void()> onReady) {
  std::lock_guard lock(readyMutex_);
  onReady_ = std::move(onReady);
}

void SkyUpdater::Retire(std::shared_ptr<SkyUpdater> updater, SilverLining::Atmosphere* atmosphere,
                        OpenGLDevice* device) {
  // The engine it would wake is going.
  updater->SetOnReady(nullptr);
  updater->Cancel();
  // Runs after the drawing under way, which stops at its next band.
  SkyThread::Instance().Post([updater = std::move(updater), atmosphere, device]() mutable {
    std::lock_guard lock(l_mtxSilverLining);
    // The kit frees its OpenGL objects with the atmosphere: the context must be current.
    if (device) device->MakeContextCurrent();
    delete atmosphere;
    delete device;
    updater.reset();
  });
}

void SkyUpdater::Draw(const Order& order, uint64_t id) {
  if (Abandoned(id)) return;
  std::unique_lock lock(l_mtxSilverLining);
  device_->MakeContextCurrent();
  // Only a preset change rebuilds the clouds; a new moment only moves the sun and the stars.
  if (order.preset != kitPreset_) {
    SetUpCloudLayers(*atmosphere_, order.preset);
    kitPreset_ = order.preset;
  }
  SetSkyTime(*atmosphere_, order.sun);
  const SkyLight light = ReadSkyLight(atmosphere_);
  // Between bands the sky mutex is let go for a moment, so that a window opening on the main
  // thread waits for one band at most, not for the whole sky. This engine's context stays
  // current here: nothing else draws with it while it has a sky thread.
  const auto betweenBands = [&] {
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
    return !Abandoned(id);
  };
  bool fullDone = false;
  try {
    const bool quickDone =
        !order.quickFirst || DrawPanorama(kQuickWidth, kQuickHeight, order.sun.northAngle, id, light, betweenBands);
    fullDone = quickDone && DrawPanorama(kWidth, kHeight, order.sun.northAngle, id, light, betweenBands);
  } catch (const std::bad_alloc&) {
    // No room for a panorama (128 MiB at full size): the window goes on under the sky it has,
    // as when the drawing fails, rather than the sky thread taking the process down.
    if (!Abandoned(id)) Fail(id, light);
  }
  device_->ReleaseContext();
  if (fullDone && !cloudsAhead_) PrepareCloudsAhead(id);
}

void SkyUpdater::PrepareCloudsAhead(uint64_t id) {
  // Jobs of their own, one preset each, so that a request posted meanwhile comes next. The
  // clear sky has no clouds.
  for (int32_t preset = BackgroundSimulation_Fine1; preset <= BackgroundSimulation_Cloudy2; ++preset) {
    SkyThread::Instance().Post([self = shared_from_this(), preset, id] { self->PrepareClouds(preset, id); });
  }
}

void SkyUpdater::PrepareClouds(int32_t preset, uint64_t id) {
  // The seeding needs neither OpenGL nor the sky mutex, and gives way at once to a request or
  // to the engine going: nothing of it can hold up a window or the process's exit. A newer
  // request's full sky starts it again.
  const bool seeded = SeedPresetClouds(*atmosphere_, preset, [&] { return !Abandoned(id); });
  // The jobs run in order, and none once abandoned: the last one done means all are.
  if (seeded && preset == BackgroundSimulation_Cloudy2) cloudsAhead_ = true;
}

bool SkyUpdater::DrawPanorama(int32_t width, int32_t height, float northAngle, uint64_t id, const SkyLight& light,
                              const std::function<bool()>& keepGoing) {
  SkyPanorama panorama{FreeBuffer(width, height), width, height, light, width == kWidth};
  const bool drawn =
      device_->DrawPanorama(panorama.pixels.get(), width, height, northAngle, kPanoramaScale, keepGoing);
  if (Abandoned(id)) return false;
  if (!drawn) {
    Fail(id, light);
    return false;
  }
  Deliver(std::move(panorama), id);
  return true;
}

void SkyUpdater::Deliver(SkyPanorama panorama, uint64_t id) {
  {
    std::lock_guard lock(readyMutex_);
    if (id != latest_.load()) return;
    ready_ = std::move(panorama);
    readyId_ = id;
    if (onReady_) onReady_();
  }
  readyChanged_.notify_all();
}

void SkyUpdater::Fail(uint64_t id, const SkyLight& light) {
  platform::systemLog("The sky could not be drawn; the window keeps the sky it shows, or a plain background.");
  {
    std::lock_guard lock(readyMutex_);
    failedLight_ = light;
    failedId_ = id;
    if (onReady_) onReady_();
  }
  readyChanged_.notify_all();
}

std::shared_ptr<float[]> SkyUpdater::FreeBuffer(int32_t width, int32_t height) {
  const size_t floats = static_cast<size_t>(width) * height * 4;
  // A block is free again once neither the engine nor the path tracer holds it. Blocks of
  // other sizes (the quick look's) are small and simply made anew.
  if (width == kWidth && height == kHeight) {
    // One spare block is kept; more would hold 128 MiB each for nothing.
    std::shared_ptr<float[]> spare;
    std::erase_if(buffers_, [&](const std::shared_ptr<float[]>& buffer) {
      if (buffer.use_count() != 1) return false;
      if (spare) return true;
      spare = buffer;
      return false;
    });
    if (spare) return spare;
    buffers_.emplace_back(new float[floats]);
    return buffers_.back();
  }
  return std::shared_ptr<float[]>(new float[floats]);
}

}  // namespace engine
