// The application's main loop on wxGTK: the same sources as PlainMainLoop (posted blocks,
// timers, readable descriptors), woken from the toolkit's own loop through wx event-loop
// sources for the descriptors and one wxTimer for the nearest timer. servePending() polls only
// these sources itself, so user input is never dispatched inside a lock wait.
//
// Construct it on the main thread after wx is initialised (wxTheApp exists) and keep it until
// the toolkit's loop has ended.
#pragma once

#include "platform/MainLoop.h"

#include <memory>

namespace platform {

class WxMainLoop final : public MainLoop {
 public:
  WxMainLoop();
  ~WxMainLoop() override;
  WxMainLoop(const WxMainLoop&) = delete;
  WxMainLoop& operator=(const WxMainLoop&) = delete;

  void post(Block block) override;
  TimerId startTimer(double seconds, bool repeating, Block onFire) override;
  void cancelTimer(TimerId timer) override;
  WatchId watchReadable(int fd, Block onReadable) override;
  void unwatch(WatchId watch) override;
  void servePending(double seconds) override;
  bool isMainThread() const override;

 private:
  class Bridge;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace platform
