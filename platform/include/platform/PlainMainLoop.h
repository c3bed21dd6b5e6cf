// A main loop without a GUI toolkit: poll() over an eventfd (posted blocks), the watched
// descriptors and the nearest timer. Used by command-line tools (the sample host client) and
// by tests that need a real loop. The thread that constructs it is its main thread.
#pragma once

#include "platform/MainLoop.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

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
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    Clock::duration interval;
    bool repeating;
    Block onFire;
  };
  struct Watch {
    int fd;
    Block onReadable;
  };

  // One round: waits at most until `deadline` for work, then serves what is ready.
  // Answers whether anything was served.
  bool serveOnce(Clock::time_point deadline);
  bool runPostedBlocks();
  bool fireDueTimers();
  void drainWakeup();

  const std::thread::id mainThread_;
  const int wakeupFd_;

  std::mutex postedMutex_;
  std::deque<Block> posted_;
  bool quitRequested_ = false;  // guarded by postedMutex_

  uint64_t nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  std::map<WatchId, Watch> watches_;
};

}  // namespace platform
