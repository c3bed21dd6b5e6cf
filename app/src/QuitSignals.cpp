#include "app/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

// The pipe's writing end, for the handler, which may run on any thread.
std::atomic<int> signalPipe{-1};

void onQuitSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a request the loop has yet to read.
  [[maybe_unused]] const ssize_t written = write(signalPipe.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(platform::MainLoop& loop, std::function<void()> quit) : loop_(loop), quit_(std::move(quit)) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot watch for quit signals: ") + std::strerror(errno));
  signalPipe = pipe_[1];
  watch_ = loop_.watchReadable(pipe_[0], [this] { signalled(); });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Handled once: the next one finds the default action again.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignals::~QuitSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalPipe = -1;
  loop_.unwatch(watch_);
  close(pipe_[0]);
  close(pipe_[1]);
}

void QuitSignals::signalled() {
  char bytes[16];
  while (read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  quit_();
}
