#include "render/Future.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <chrono>

#include "render/PathTracer.h"

namespace tracer {
namespace {

// Enqueued work always gets a worker, even on one core, and the workers persist, so no thread
// is made per frame.
tbb::task_arena& framePool() {
  static tbb::task_arena arena(tbb::task_arena::automatic);
  return arena;
}

}  // namespace

Future::Future(FrameBuffer* fb, Renderer* renderer, CameraObject* camera, World* world)
    : Object(OSP_FUTURE, "future"), fb_(fb), renderer_(renderer), camera_(camera), world_(world) {
  tilesTotal_ = std::max(1, fb->tilesX() * fb->tilesY());
  framePool().enqueue(frame_.defer([this] { render(); }));
}

Future::~Future() noexcept { awaitDone(); }

void Future::render() {
  const auto start = std::chrono::steady_clock::now();
  {
    FrameBuffer& fb = *fb_;
    std::lock_guard lock(fb.renderMutex());
    try {
      renderFrame(fb);
    } catch (const std::bad_alloc&) {
      // Whatever the frame had written is torn; the next one starts the accumulation afresh.
      failure_ = std::current_exception();
      fb.resetAccumulation();
    }
  }
  seconds_ = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
  done_.store(true);
}

void Future::renderFrame(FrameBuffer& fb) {
  FrameContext frame;
  if (frame.capture(renderer_.get(), camera_.get(), world_.get())) {
    const int frameIndex = fb.beginFrame();
    const int tilesX = fb.tilesX();
    tbb::parallel_for(tbb::blocked_range<int>(0, fb.tilesX() * fb.tilesY(), 1),
                      [&](const tbb::blocked_range<int>& range) {
                        for (int t = range.begin(); t < range.end(); ++t) {
                          if (cancelled_.load(std::memory_order_relaxed)) return;
                          renderTile(frame, fb, t % tilesX, t / tilesX, frameIndex);
                          fb.finishTile(t % tilesX, t / tilesX);
                          tilesDone_.fetch_add(1, std::memory_order_relaxed);
                        }
                      });
    // A cancelled frame left some tiles at the old mean and others at a new one: the next
    // frame starts the accumulation afresh instead of building on a torn image.
    if (cancelled_.load()) {
      fb.resetAccumulation();
    } else {
      fb.endFrame();
    }
  } else {
    warn("ospRenderFrame: the camera was never committed; nothing rendered");
  }
}

void Future::wait() {
  awaitDone();
  if (failure_) std::rethrow_exception(failure_);
}

// The waiting thread takes a slot in the pool and, until the frame's task has returned, runs
// the pool's tasks: the frame's own tiles, or the frame itself if no worker has started it.
void Future::awaitDone() {
  framePool().execute([this] { frame_.wait(); });
}

float Future::progress() const {
  return isReady() ? 1.f : float(tilesDone_.load()) / float(tilesTotal_);
}

}  // namespace tracer
