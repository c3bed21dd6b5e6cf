#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Locks.h"
#include "engine/Resources.h"

namespace engine {

namespace {

std::atomic<int> hookCalls{0};
std::atomic<bool> hookServes{true};

bool CountingHook(double seconds) {
  ++hookCalls;
  EXPECT_DOUBLE_EQ(seconds, 0.01);
  if (!hookServes) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

class LockWait : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    hookCalls = 0;
    hookServes = GetParam();
    SetServePendingWorkHook(CountingHook);
  }
  void TearDown() override { SetServePendingWorkHook(nullptr); }
};

// While another thread holds the lock, the waiter hands its time to the hook (its own loop's
// pending work) and still gets the lock once it is released, whether or not the hook serves.
TEST_P(LockWait, ServesPendingWorkUntilTheHolderReleases) {
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    Lock_ChangeParams();
    held = true;
    while (!release) std::this_thread::yield();
    Unlock_ChangeParams();
  });
  while (!held) std::this_thread::yield();

  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    Lock_ChangeParams();
    acquired = true;
    Unlock_ChangeParams();
  });
  while (hookCalls == 0) std::this_thread::yield();
  EXPECT_FALSE(acquired);
  release = true;
  waiter.join();
  holder.join();
  EXPECT_TRUE(acquired);
}

// A thread that takes the parameter lock again the moment it lets go of it, as a rendering
// thread does on a tiny view, lets a setter already waiting have it first; without that the
// setter lost to it take after take, whether it served its loop meanwhile or not.
TEST_P(LockWait, ASetterWaitingGetsTheLockBeforeAThreadThatRetakesItAtOnce) {
  std::atomic<bool> stop{false};
  std::atomic<int> takes{0};
  std::thread renderer([&] {
    // Bounded, so that a setter that never gets its turn fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!stop && std::chrono::steady_clock::now() < until) {
      PassParamsGuard guard;
      ++takes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  while (takes < 10) std::this_thread::yield();
  const int before = takes;
  Lock_ChangeParams();
  const int takesWhileWaiting = takes - before;
  Unlock_ChangeParams();
  stop = true;
  renderer.join();
  // The take under way when the setter came, and one more should the setter not run for a
  // while on a loaded machine.
  EXPECT_LE(takesWhileWaiting, 3);
}

INSTANTIATE_TEST_SUITE_P(HookServesOrNot, LockWait, ::testing::Bool());

TEST(Locks, FreeLockIsTakenWithoutServing) {
  hookCalls = 0;
  SetServePendingWorkHook(CountingHook);
  { ChangeParamsGuard guard; }
  { ColorBufferGuard guard; }
  { PauseStateGuard guard; }
  SetServePendingWorkHook(nullptr);
  EXPECT_EQ(hookCalls, 0);
}

// Work served while waiting may itself take another of the locks (a timer that copies the
// published image while the main thread waits for the parameter lock).
TEST(Locks, ServedWorkMayTakeAnotherLock) {
  static std::atomic<int> nestedTakes{0};
  nestedTakes = 0;
  SetServePendingWorkHook([](double) {
    ColorBufferGuard guard;
    ++nestedTakes;
    return true;
  });
  std::atomic<bool> held{false};
  std::thread holder([&] {
    ChangeParamsGuard guard;
    held = true;
    while (nestedTakes < 3) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  { ChangeParamsGuard guard; }
  holder.join();
  SetServePendingWorkHook(nullptr);
  EXPECT_GE(nestedTakes, 3);
}

TEST(Sleep, ReturnsAfterAtLeastTheRequestedTime) {
  const auto start = std::chrono::steady_clock::now();
  Sleep(10);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

}  // namespace

}  // namespace engine
