// What both main loops serve: blocks posted from any thread (woken through an eventfd),
// timers and readable descriptors, with a poll()-based round that serves what is ready. The
// plain loop runs these rounds itself; the wx loop runs them when the toolkit's loop sees one
// of the descriptors ready or the nearest timer due, and in servePending.
#pragma once

#include "platform/MainLoop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

class LoopSources {
 public:
  using Clock = std::chrono::steady_clock;
  using Block = MainLoop::Block;

  // Told on the main thread whenever the set of descriptors or the nearest timer changed,
  // so a toolkit loop can follow.
  std::function<void()> onSourcesChanged;

  LoopSources();
  ~LoopSources();
  LoopSources(const LoopSources&) = delete;
  LoopSources& operator=(const LoopSources&) = delete;

  void post(Block block);
  MainLoop::TimerId startTimer(double seconds, bool repeating, Block onFire);
  void cancelTimer(MainLoop::TimerId timer);
  MainLoop::WatchId watchReadable(int fd, Block onReadable);
  void unwatch(MainLoop::WatchId watch);
  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Serves for at most `seconds`, returning early once nothing is pending.
  void servePending(double seconds);
  // One round: waits at most until `deadline` for work, then serves what is ready.
  // Answers whether anything was served.
  bool serveOnce(Clock::time_point deadline);

  int wakeupFd() const { return wakeupFd_; }
  std::vector<int> watchedFds() const;
  std::optional<Clock::time_point> nearestTimer() const;

 private:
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

  bool runPostedBlocks();
  bool fireDueTimers();
  void drainWakeup();
  void sourcesChanged();

  const std::thread::id mainThread_;
  const int wakeupFd_;

  std::mutex postedMutex_;
  std::deque<Block> posted_;

  uint64_t nextId_ = 1;
  std::map<MainLoop::TimerId, Timer> timers_;
  std::map<MainLoop::WatchId, Watch> watches_;
};

}  // namespace platform
