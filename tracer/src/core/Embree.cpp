#include "core/Embree.h"

#include <mutex>
#include <string>

#include "core/Object.h"

namespace tracer {
namespace {
std::mutex g_deviceMutex;
RTCDevice g_device = nullptr;

void onEmbreeError(void*, RTCError code, const char* message) {
  warn("Embree error " + std::to_string(int(code)) + ": " + (message ? message : ""));
}
}  // namespace

RTCDevice embreeDevice() {
  std::lock_guard lock(g_deviceMutex);
  if (!g_device) {
    g_device = rtcNewDevice(nullptr);
    rtcSetDeviceErrorFunction(g_device, onEmbreeError, nullptr);
  }
  return g_device;
}

void releaseEmbreeDevice() {
  std::lock_guard lock(g_deviceMutex);
  if (g_device) rtcReleaseDevice(g_device);
  g_device = nullptr;
}

}  // namespace tracer
