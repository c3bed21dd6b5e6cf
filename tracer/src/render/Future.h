// An asynchronous frame. The frame is queued on the TBB pool, whose worker spreads its tiles
// over the pool; a thread waiting for the frame joins the pool and renders tiles too, so that
// every core works while the caller would otherwise sleep. The future keeps the frame buffer,
// renderer, camera and world alive until the frame is done. Releasing the future waits for its
// frame.
#pragma once

#include <tbb/task_group.h>

#include <atomic>
#include <exception>

#include "camera/Camera.h"
#include "fb/FrameBuffer.h"
#include "render/Renderer.h"
#include "scene/World.h"

namespace tracer {

class Future : public Object {
 public:
  Future(FrameBuffer* fb, Renderer* renderer, CameraObject* camera, World* world);
  ~Future() noexcept override;  // waits first: the frame task never outlives it

  bool isReady() const { return done_.load(); }
  // Waits for the frame; a frame that ran out of memory raises std::bad_alloc here, on the
  // caller's thread, rather than ending the process on a worker.
  void wait();
  void cancel() { cancelled_.store(true); }
  float progress() const;
  float duration() const { return isReady() ? seconds_ : 0.f; }

 private:
  void render();
  void renderFrame(FrameBuffer& fb);
  void awaitDone();

  Ref<FrameBuffer> fb_;
  Ref<Renderer> renderer_;
  Ref<CameraObject> camera_;
  Ref<World> world_;
  std::atomic<bool> done_{false}, cancelled_{false};
  std::atomic<int> tilesDone_{0};
  int tilesTotal_ = 1;
  float seconds_ = 0.f;
  std::exception_ptr failure_;  // written by the frame's task, read after it returned
  // Isolated: cancelling whatever TBB work the caller runs in must not cancel the frame.
  tbb::task_group_context context_{tbb::task_group_context::isolated};
  tbb::task_group frame_{context_};
};

}  // namespace tracer
