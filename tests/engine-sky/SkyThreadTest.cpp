// The sky thread's end: the process finishes the sky work of the windows it closed before it
// exits, since what the graphics library made at the thread's first drawings dies before the
// thread's own static object does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "sky/SkyThread.h"

namespace engine {

TEST(SkyThreadTest, FinishingRunsEveryJobPostedAndAPostAfterwardsStartsTheThreadAgain) {
  std::atomic<int> ran{0};
  SkyThread::Instance().Post([&ran] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++ran;
    // As a drawing posts the seeding of the presets' clouds.
    SkyThread::Instance().Post([&ran] { ++ran; });
  });
  SkyThread::Instance().Finish();
  EXPECT_EQ(ran.load(), 2);

  std::promise<void> done;
  std::future<void> ranAgain = done.get_future();
  SkyThread::Instance().Post([&done] { done.set_value(); });
  EXPECT_EQ(ranAgain.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  SkyThread::Instance().Finish();
}

TEST(SkyThreadTest, AProcessExitingAsItsLastWindowClosesLeavesNoSkyWorkToItsStaticTeardown) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() / ("sky_exit_probe-" + std::to_string(getpid()) + ".log");
  testsupport::ChildProcess probe({SKY_EXIT_PROBE}, environment, output);
  ASSERT_TRUE(probe.started());
  const std::optional<int> status = probe.waitFor(std::chrono::minutes(3));
  EXPECT_EQ(status, std::optional<int>(0)) << "3: sky work ran during the static teardown\n"
                                           << testsupport::ReadFile(output);
  std::filesystem::remove(output);
}

}  // namespace engine
