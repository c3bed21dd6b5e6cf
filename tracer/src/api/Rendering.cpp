// Frame buffer, rendering and picking entry points of the C API.
#include "fb/FrameBuffer.h"
#include "render/Future.h"
#include "render/Pick.h"

namespace {

// Frame buffers larger than this per side are refused: the buffers of one would not fit.
constexpr int kMaxFrameBufferSide = 1 << 15;

template <typename T>
T* as(OSPObject object) {
  return dynamic_cast<T*>(object);
}

}  // namespace

extern "C" {

OSPFrameBuffer ospNewFrameBuffer(int sizeX, int sizeY, OSPFrameBufferFormat format,
                                 uint32_t channels) {
  if (sizeX <= 0 || sizeY <= 0 || sizeX > kMaxFrameBufferSide || sizeY > kMaxFrameBufferSide) {
    tracer::warn("ospNewFrameBuffer: unusable size");
    return nullptr;
  }
  if (format != OSP_FB_RGBA32F && format != OSP_FB_RGBA8 && format != OSP_FB_SRGBA) {
    tracer::warn("ospNewFrameBuffer: unsupported format");
    return nullptr;
  }
  return new tracer::FrameBuffer(sizeX, sizeY, format, channels);
}

const void* ospMapFrameBuffer(OSPFrameBuffer frameBuffer, OSPFrameBufferChannel channel) {
  auto* fb = as<tracer::FrameBuffer>(frameBuffer);
  return fb ? fb->map(channel) : nullptr;
}

void ospUnmapFrameBuffer(const void*, OSPFrameBuffer) {}

float ospGetVariance(OSPFrameBuffer frameBuffer) {
  auto* fb = as<tracer::FrameBuffer>(frameBuffer);
  return fb ? fb->variance() : tracer::kInfinity;
}

void ospResetAccumulation(OSPFrameBuffer frameBuffer) {
  if (auto* fb = as<tracer::FrameBuffer>(frameBuffer)) fb->resetAccumulation();
}

OSPFuture ospRenderFrame(OSPFrameBuffer frameBuffer, OSPRenderer renderer, OSPCamera camera,
                         OSPWorld world) {
  auto* fb = as<tracer::FrameBuffer>(frameBuffer);
  if (!fb) {
    tracer::warn("ospRenderFrame: no frame buffer");
    return nullptr;
  }
  return new tracer::Future(fb, as<tracer::Renderer>(renderer), as<tracer::CameraObject>(camera),
                            as<tracer::World>(world));
}

float ospRenderFrameBlocking(OSPFrameBuffer frameBuffer, OSPRenderer renderer, OSPCamera camera,
                             OSPWorld world) {
  OSPFuture future = ospRenderFrame(frameBuffer, renderer, camera, world);
  if (!future) return tracer::kInfinity;
  try {
    ospWait(future);
  } catch (...) {
    ospRelease(future);
    throw;
  }
  ospRelease(future);
  return ospGetVariance(frameBuffer);
}

int ospIsReady(OSPFuture future, OSPSyncEvent) {
  auto* f = as<tracer::Future>(future);
  return !f || f->isReady();
}

void ospWait(OSPFuture future, OSPSyncEvent) {
  if (auto* f = as<tracer::Future>(future)) f->wait();
}

void ospCancel(OSPFuture future) {
  if (auto* f = as<tracer::Future>(future)) f->cancel();
}

float ospGetProgress(OSPFuture future) {
  auto* f = as<tracer::Future>(future);
  return f ? f->progress() : 1.f;
}

float ospGetTaskDuration(OSPFuture future) {
  auto* f = as<tracer::Future>(future);
  return f ? f->duration() : 0.f;
}

void ospPick(OSPPickResult* result, OSPFrameBuffer, OSPRenderer, OSPCamera camera,
             OSPWorld world, float screenX, float screenY) {
  if (!result) return;
  *result = tracer::pick(as<tracer::CameraObject>(camera), as<tracer::World>(world), screenX,
                         screenY);
}

}  // extern "C"
