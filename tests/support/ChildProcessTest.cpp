// A test's child process goes with everything it started: a shell that started a command
// in the background, still running or already ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ChildProcess.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gone, or ended and waiting for init to collect it.
bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t afterName = line.rfind(')');
  return afterName != std::string::npos && line.compare(afterName + 2, 1, "Z") == 0;
}

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-child-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

TEST(ChildProcess, LeavingTheTestEndsWhatTheChildStartedToo) {
  struct Case {
    const char* name;
    const char* script;  // starts a long sleep in the background and writes its number to $1
    bool childEndsFirst;
  };
  const Case cases[] = {
      {"child still running", "sleep 300 & echo $! > \"$1\"; wait", false},
      {"child ended, its command left behind", "sleep 300 & echo $! > \"$1\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const fs::path numberFile = folder.path / "grandchild";
    pid_t grandchild = 0;
    {
      ChildProcess shell({"/bin/sh", "-c", c.script, "sh", numberFile.string()}, {"PATH=/usr/bin:/bin"},
                         folder.path / "output");
      ASSERT_TRUE(shell.started());
      ASSERT_TRUE(WaitUntil([&] { return ReadFile(numberFile).find('\n') != std::string::npos; }, 10s));
      grandchild = std::stoi(ReadFile(numberFile));
      if (c.childEndsFirst) {
        EXPECT_EQ(shell.waitFor(10s), 0);
      }
      EXPECT_FALSE(hasEnded(grandchild));
    }
    const bool ended = WaitUntil([&] { return hasEnded(grandchild); }, 10s);
    EXPECT_TRUE(ended) << "the background command outlived the test";
    if (!ended) kill(grandchild, SIGKILL);
  }
}

}  // namespace
}  // namespace testsupport
