// A test that plays the host waits while its side of the link keeps answering: the
// application calls the host back in the middle of what the test waits for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppSandbox.h"
#include "platform/PlainMainLoop.h"

namespace testsupport {

// Serves `loop` until `done` holds or `seconds` passed; answers `done`.
bool ServeUntil(platform::PlainMainLoop& loop, const std::function<bool()>& done, double seconds);

// Runs xdotool with `args` in the sandbox's display to its end, serving `loop` meanwhile.
// Answers its output, or nothing when it failed or hung (the output then says why).
std::optional<std::string> RunXdotool(platform::PlainMainLoop& loop, const AppSandbox& sandbox,
                                      const std::vector<std::string>& args, std::string* failure = nullptr);

}  // namespace testsupport
