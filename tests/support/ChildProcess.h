// A program a test starts: its standard output and error go to one file, and it is killed with
// everything it started (its process group) when the test leaves, so no failed test leaves an
// application, or a display server it ran under, running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // `argv[0]` is looked up on the PATH of `environment` when it has no slash.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::filesystem::path& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The exit status once it ended (128 + signal when a signal ended it), else nothing.
  std::optional<int> poll();
  // Polls until it ended or `limit` passed.
  std::optional<int> waitFor(std::chrono::duration<double> limit);
  // Sends `signal` to the program itself (not its group), unless it has ended.
  void sendSignal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `condition` until it holds or `limit` passed; answers its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::duration<double> limit);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
