/*
 * Sends each line to the installed sink, or else to syslog and, from a terminal, standard error.
 */
#include "link/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace hostlink {

namespace {
std::mutex gSinkMutex;
LogSink gSink;
}  // namespace

void logLine(const std::string& line) {
  // The sink is copied under the lock and called after it, so a sink may log or swap sinks without
  // deadlock.
  LogSink sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gSink;
  }
  if (sink) {
    sink(line);
    return;
  }
  syslog(LOG_ERR, "%s", line.c_str());
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", line.c_str());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(gSinkMutex);
  std::swap(gSink, sink);
  return sink;
}

}  // namespace hostlink
