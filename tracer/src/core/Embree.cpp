#include "core/Embree.h"

#include <tbb/task_arena.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "core/Object.h"
#include "tracer/inspect.h"
#include "tracer/osp.h"

namespace tracer {
namespace {
std::mutex g_deviceMutex;
RTCDevice g_device = nullptr;

constexpr int64_t kNoLimit = -1;
std::atomic<int64_t> g_memoryLimit{kNoLimit};
std::atomic<int64_t> g_memoryInUse{0};

// Set by the first error logged, cleared by the next scene built: a scene that cannot be built
// fails again at every attempt, from several threads, and one line says it.
std::atomic<bool> g_errorLogged{false};

void onEmbreeError(void*, RTCError code, const char* message) {
  if (g_errorLogged.exchange(true)) return;
  warn("Embree error " + std::to_string(int(code)) + ": " + (message ? message : "") +
       " (further errors are not logged until a scene is built)");
}

// Embree asks before it allocates (post false) and tells after it allocated or freed.
bool onEmbreeMemory(void*, ssize_t bytes, bool post) {
  const int64_t limit = g_memoryLimit.load();
  if (bytes > 0 && !post && limit != kNoLimit && g_memoryInUse.load() + bytes > limit)
    return false;  // refused before the allocation: it never happens, so it is not counted
  g_memoryInUse += bytes;
  return true;
}
}  // namespace

RTCDevice embreeDevice() {
  std::lock_guard lock(g_deviceMutex);
  if (!g_device) {
    g_device = rtcNewDevice(nullptr);
    rtcSetDeviceErrorFunction(g_device, onEmbreeError, nullptr);
    rtcSetDeviceMemoryMonitorFunction(g_device, onEmbreeMemory, nullptr);
  }
  return g_device;
}

void releaseEmbreeDevice() {
  std::lock_guard lock(g_deviceMutex);
  if (g_device) rtcReleaseDevice(g_device);
  g_device = nullptr;
}

RTCScene newScene() {
  RTCDevice device = embreeDevice();
  rtcGetDeviceError(device);
  RTCScene scene = rtcNewScene(device);
  if (!scene) throw std::bad_alloc();
  return scene;
}

void commitScene(RTCScene scene) {
  // Embree's build binds its task group to the context of the task that commits: inside one of
  // our parallel loops, to that loop's context, which is gone once the loop returns. TBB walks
  // those links whenever a build is cancelled (memory ran out), and would follow the dangling
  // one. Committed in an arena of its own, the group binds to the arena's lasting context.
  static tbb::task_arena arena;
  // The first error since newScene (on this thread, or on the arena's thread that ran the build):
  // a geometry that could not be made shows here as well as a BVH that could not be built. A
  // refusal of the memory limit cancels.
  RTCError error = rtcGetDeviceError(embreeDevice());
  arena.execute([&] {
    rtcCommitScene(scene);
    const RTCError building = rtcGetDeviceError(embreeDevice());
    if (error == RTC_ERROR_NONE) error = building;
  });
  if (error == RTC_ERROR_OUT_OF_MEMORY || error == RTC_ERROR_CANCELLED) {
    rtcReleaseScene(scene);
    throw OSPSceneOutOfMemory();
  }
  if (error == RTC_ERROR_NONE) g_errorLogged = false;
}

void inspect::limitEmbreeMemory(std::optional<int64_t> bytes) { g_memoryLimit = bytes.value_or(kNoLimit); }

}  // namespace tracer
