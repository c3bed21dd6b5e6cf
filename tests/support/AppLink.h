// When the application a test started is up: once a connection to its link succeeds. The
// socket's file says nothing: it is there before the application listens on it, and one that a
// quit or killed application left may still lie there, so a test that took the file for the
// application would meet a refused connection whenever the start stalled.
#pragma once

#include <chrono>
#include <memory>

#include "AppSandbox.h"
#include "ChildProcess.h"
#include "hostlink/Connection.h"

namespace testsupport {

// Connects to the link of `app`, run in `sandbox`, trying again until it succeeds; nothing once
// the application has ended or `limit` passed.
std::shared_ptr<hostlink::Connection> ConnectWhenUp(const AppSandbox& sandbox, ChildProcess& app,
                                                    std::chrono::duration<double> limit);

}  // namespace testsupport
