// The system log: syslog(3) under the ident "OstrelQen", and standard error as well when
// standard error is a terminal. Thread-safe.
#pragma once

#include <functional>
#include <string>

namespace platform {

void systemLog(const std::string& message);
void systemLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests install a sink to see what was logged; null restores the system log. Answers the
// previous sink.
using SystemLogSink = std::function<void(const std::string&)>;
SystemLogSink setSystemLogSink(SystemLogSink sink);

}  // namespace platform
