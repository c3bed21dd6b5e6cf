/*
 * Waits while serving the loop: ServeUntil alternates checks of done with 0.02-second serving
 * rounds until its deadline, and RunXdotool runs xdotool as a child process, waiting on it through
 * ServeUntil for up to 60 seconds.
 */
#include "ServedLoop.h"

#include <chrono>

#include "ChildProcess.h"

namespace testsupport {

bool ServeUntil(platform::PlainMainLoop& loop, const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    loop.servePending(0.02);
  }
  // A last check, so a condition met during the final round still counts.
  return done();
}

std::optional<std::string> RunXdotool(platform::PlainMainLoop& loop, const AppSandbox& sandbox,
                                      const std::vector<std::string>& args, std::string* failure) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto output = sandbox.path() / "xdotool.out";
  ChildProcess tool(argv, sandbox.environment(), output);
  const bool ended = tool.started() && ServeUntil(loop, [&] { return tool.poll().has_value(); }, 60);
  if (ended && tool.poll() == 0) return ReadFile(output);
  if (failure) *failure = ended ? "xdotool failed: " + ReadFile(output) : std::string("xdotool hangs");
  return std::nullopt;
}

}  // namespace testsupport
