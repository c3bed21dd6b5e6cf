// Diagnostic lines of the link: the system log, and standard error when run from a terminal.
// Tests install a sink to see what was logged.
#pragma once

#include <functional>
#include <string>

namespace hostlink {

void logLine(const std::string& line);

using LogSink = std::function<void(const std::string&)>;
// Replaces where lines go (null restores the system log); answers the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace hostlink
