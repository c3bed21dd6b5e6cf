/*
 * Forwards every MainLoop call to a LoopSources it owns, and drives it itself: run serves rounds
 * with no deadline, so each round waits until a posted block, timer or watched descriptor is
 * ready. The loop stops once a quit block, posted through the same queue, sets quitRequested_.
 */
#include "platform/PlainMainLoop.h"

#include "LoopSources.h"

namespace platform {

PlainMainLoop::PlainMainLoop() : sources_(std::make_unique<LoopSources>()) {}

PlainMainLoop::~PlainMainLoop() = default;

void PlainMainLoop::post(Block block) { sources_->post(std::move(block)); }

MainLoop::TimerId PlainMainLoop::startTimer(double seconds, bool repeating, Block onFire) {
  return sources_->startTimer(seconds, repeating, std::move(onFire));
}

void PlainMainLoop::cancelTimer(TimerId timer) { sources_->cancelTimer(timer); }

MainLoop::WatchId PlainMainLoop::watchReadable(int fd, Block onReadable) {
  return sources_->watchReadable(fd, std::move(onReadable));
}

void PlainMainLoop::unwatch(WatchId watch) { sources_->unwatch(watch); }

void PlainMainLoop::servePending(double seconds) { sources_->servePending(seconds); }

bool PlainMainLoop::isMainThread() const { return sources_->isMainThread(); }

void PlainMainLoop::run() {
  while (!quitRequested_) sources_->serveOnce(LoopSources::Clock::time_point::max());
  // Cleared so that a later run() on the same loop serves again instead of returning at once.
  quitRequested_ = false;
}

// Posted like any block, so what was posted before the request still runs first.
void PlainMainLoop::quit() {
  sources_->post([this] { quitRequested_ = true; });
}

}  // namespace platform
