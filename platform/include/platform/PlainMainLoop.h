// A main loop without a GUI toolkit: poll() over an eventfd (posted blocks), the watched
// descriptors and the nearest timer. Used by command-line tools (the sample host client) and
// by tests that need a real loop. The thread that constructs it is its main thread.
#pragma once

#include "platform/MainLoop.h"

#include <memory>

namespace platform {

class LoopSources;

class PlainMainLoop final : public MainLoop {
 public:
  PlainMainLoop();
  ~PlainMainLoop() override;
  PlainMainLoop(const PlainMainLoop&) = delete;
  PlainMainLoop& operator=(const PlainMainLoop&) = delete;

  void post(Block block) override;
  TimerId startTimer(double seconds, bool repeating, Block onFire) override;
  void cancelTimer(TimerId timer) override;
  WatchId watchReadable(int fd, Block onReadable) override;
  void unwatch(WatchId watch) override;
  void servePending(double seconds) override;
  bool isMainThread() const override;

  // Main thread only: serves everything until quit() (which any thread may call).
  void run();
  void quit();

 private:
  std::unique_ptr<LoopSources> sources_;
  bool quitRequested_ = false;  // main thread only: quit() posts the request
};

}  // namespace platform
