// Library life: initialisation, the one "default" device, modules and shutdown.
#include <cstring>
#include <mutex>

#include "core/Embree.h"
#include "core/Object.h"

namespace {

class Device : public tracer::Object {
 public:
  Device() : tracer::Object(OSP_DEVICE, "default") {}
};

std::mutex g_libraryMutex;
tracer::Ref<tracer::Object> g_currentDevice;

}  // namespace

extern "C" {

OSPError ospInit(int*, const char**) {
  tracer::embreeDevice();
  std::lock_guard lock(g_libraryMutex);
  if (!g_currentDevice) {
    auto* device = new Device();
    g_currentDevice = tracer::Ref<tracer::Object>(device);
    device->release();
  }
  return OSP_NO_ERROR;
}

void ospShutdown() {
  {
    std::lock_guard lock(g_libraryMutex);
    g_currentDevice = {};
  }
  tracer::releaseEmbreeDevice();
}

OSPDevice ospNewDevice(const char* type) {
  if (type && std::strcmp(type, "default") != 0 && std::strcmp(type, "cpu") != 0) {
    tracer::warn(std::string("ospNewDevice: unknown device type '") + type + "'");
    return nullptr;
  }
  return new Device();
}

void ospSetCurrentDevice(OSPDevice device) {
  std::lock_guard lock(g_libraryMutex);
  g_currentDevice = tracer::Ref<tracer::Object>(device);
}

OSPDevice ospGetCurrentDevice() {
  std::lock_guard lock(g_libraryMutex);
  return g_currentDevice.get();
}

void ospDeviceCommit(OSPDevice device) {
  if (device) device->commit();
}

void ospDeviceRelease(OSPDevice device) {
  if (device) device->release();
}

OSPError ospLoadModule(const char* name) {
  // The denoiser is built in; there are no other modules.
  if (name && std::strcmp(name, "denoiser") == 0) return OSP_NO_ERROR;
  tracer::warn(std::string("ospLoadModule: no module '") + (name ? name : "") + "'");
  return OSP_INVALID_OPERATION;
}

}  // extern "C"
