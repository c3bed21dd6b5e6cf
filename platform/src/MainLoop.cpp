#include "platform/MainLoop.h"

#include <atomic>

namespace platform {

namespace {
// Installed once at start-up and read from any thread (posting from the rendering thread).
std::atomic<MainLoop*> gMainLoop{nullptr};
}  // namespace

MainLoop* mainLoop() { return gMainLoop.load(std::memory_order_acquire); }

void setMainLoop(MainLoop* loop) { gMainLoop.store(loop, std::memory_order_release); }

bool servePendingIfMainThread(double seconds) {
  MainLoop* loop = mainLoop();
  if (!loop || !loop->isMainThread()) return false;
  loop->servePending(seconds);
  return true;
}

}  // namespace platform
