// The main thread's loop as the rest of the system sees it: blocks posted from any thread,
// timers, readable file descriptors, and a bounded "serve what is pending" that never
// dispatches user input (used while a lock or a link call waits on the main thread).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class MainLoop {
 public:
  using Block = std::function<void()>;
  using TimerId = uint64_t;
  using WatchId = uint64_t;

  virtual ~MainLoop() = default;

  // Thread-safe: runs the block on the main thread, in posting order.
  virtual void post(Block block) = 0;

  // Main thread only. A repeating timer fires every `seconds` until cancelled; a one-shot
  // timer fires once. Cancelling an unknown or already fired timer does nothing.
  virtual TimerId startTimer(double seconds, bool repeating, Block onFire) = 0;
  virtual void cancelTimer(TimerId timer) = 0;

  // Main thread only. Calls onReadable on the main thread whenever fd has data or hung up.
  virtual WatchId watchReadable(int fd, Block onReadable) = 0;
  virtual void unwatch(WatchId watch) = 0;

  // Main thread only. Runs posted blocks, due timers and ready descriptors for at most
  // `seconds` (returning early once nothing is pending), without dispatching user input.
  virtual void servePending(double seconds) = 0;

  virtual bool isMainThread() const = 0;
};

// The process's main loop; installed once at start-up (the application or a test fixture).
MainLoop* mainLoop();
void setMainLoop(MainLoop* loop);

// For waits that may happen on any thread (the engine's lock wait): serves the installed
// loop's pending work for at most `seconds` when called on its main thread. Answers false,
// without waiting, on any other thread or when no loop is installed, so the caller waits its
// own way.
bool servePendingIfMainThread(double seconds);

}  // namespace platform
