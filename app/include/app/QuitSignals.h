// SIGTERM and SIGINT (a session that ends, kill, Ctrl+C in a terminal) end the application as
// its own quit does, from its main loop: the windows and their engines end and the link's
// socket goes with its service. Without this the signal would end the process on the spot and
// leave the socket behind. The first such signal asks; should that quit hang, a second ends the
// process at once, as it would have without this.
#pragma once

#include <signal.h>

#include <array>
#include <functional>

#include "platform/MainLoop.h"

class QuitSignals {
 public:
  // Main thread, one at a time in a process. `quit` runs on `loop` when a signal came.
  QuitSignals(platform::MainLoop& loop, std::function<void()> quit);
  // Gives the signals back the handling they had before.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  void signalled();

  platform::MainLoop& loop_;
  std::function<void()> quit_;
  // The handler writes a byte into the pipe; the loop watches its other end.
  int pipe_[2] = {-1, -1};
  platform::MainLoop::WatchId watch_ = 0;
  std::array<struct sigaction, 2> previous_{};
};
