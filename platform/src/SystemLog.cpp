/*
 * Sends messages to a replaceable sink or, when none is set, to syslog, and also to stderr when
 * that is a terminal. The sink is kept behind a mutex. systemLogf formats into a string and then
 * goes through systemLog.
 */
#include "platform/SystemLog.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex gSinkMutex;
SystemLogSink gSink;

void openSystemLog() {
  static std::once_flag opened;
  // The ident must outlive every syslog call; a literal does.
  std::call_once(opened, [] { openlog("OstrelQen", LOG_PID, LOG_USER); });
}

}  // namespace

void systemLog(const std::string& message) {
  // The sink is copied under the lock and called after the lock is released, so a sink may itself
  // log or swap sinks without blocking on the mutex.
  SystemLogSink sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gSink;
  }
  if (sink) {
    sink(message);
    return;
  }
  openSystemLog();
  // Passed as an argument, never as the format: a message may contain '%'.
  syslog(LOG_NOTICE, "%s", message.c_str());
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "OstrelQen: %s\n", message.c_str());
}

void systemLogf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // The first pass, with a null buffer, only measures the length; it consumes its own copy of the
  // arguments, leaving args for the second pass. A negative length from a formatting failure logs
  // an empty message.
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string message;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    message.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
  systemLog(message);
}

SystemLogSink setSystemLogSink(SystemLogSink sink) {
  std::lock_guard lock(gSinkMutex);
  // Returns the previous sink; setting an empty one sends messages to syslog again.
  std::swap(gSink, sink);
  return sink;
}

}  // namespace platform
