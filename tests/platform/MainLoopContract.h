// What every main loop must do, run against each implementation: instantiate with
// INSTANTIATE_TYPED_TEST_SUITE_P(Name, MainLoopContract, <types>) and a LoopDriver<T> that
// makes the loop and serves it the way that loop is served in the application.
#pragma once

#include "platform/MainLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

// Specialised per loop: static std::unique_ptr<T> make(); static void serve(T&, double seconds).
template <class Loop>
struct LoopDriver;

template <class Loop>
class MainLoopContract : public ::testing::Test {
 protected:
  MainLoopContract() : loop_(LoopDriver<Loop>::make()) {}

  Loop& loop() { return *loop_; }

  // Serves until `done` holds; the bound only keeps a broken loop from hanging the suite.
  template <class Done>
  void serveUntil(Done done) {
    for (int round = 0; round < 2000 && !done(); ++round) LoopDriver<Loop>::serve(*loop_, 0.05);
  }

 private:
  std::unique_ptr<Loop> loop_;
};

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void writeByte() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void closeWriter() {
    close(fds[1]);
    fds[1] = -1;
  }
};

TYPED_TEST_SUITE_P(MainLoopContract);

TYPED_TEST_P(MainLoopContract, BlocksPostedFromOtherThreadsRunOnTheMainThreadInOrder) {
  auto& loop = this->loop();
  std::vector<int> order;
  bool allOnMain = true;
  std::vector<std::thread> posters;
  // Two threads interleave; each one's blocks must keep their own order.
  for (int thread = 0; thread < 2; ++thread)
    posters.emplace_back([&, thread] {
      EXPECT_FALSE(loop.isMainThread());
      for (int i = 0; i < 100; ++i) loop.post([&, thread, i] {
          allOnMain = allOnMain && loop.isMainThread();
          order.push_back(thread * 1000 + i);
        });
    });
  for (auto& poster : posters) poster.join();
  this->serveUntil([&] { return order.size() == 200; });
  ASSERT_EQ(order.size(), 200u);
  int next[2] = {0, 0};
  for (int value : order) {
    int thread = value / 1000;
    EXPECT_EQ(value % 1000, next[thread]++);
  }
  EXPECT_TRUE(allOnMain);
}

TYPED_TEST_P(MainLoopContract, OneShotTimerFiresOnceAndRepeatingTimerUntilCancelled) {
  auto& loop = this->loop();
  int oneShot = 0, repeating = 0;
  loop.startTimer(0.001, false, [&] { ++oneShot; });
  MainLoop::TimerId tick = 0;
  tick = loop.startTimer(0.001, true, [&] {
    if (++repeating == 3) loop.cancelTimer(tick);  // cancelling from its own callback
  });
  this->serveUntil([&] { return repeating >= 3 && oneShot >= 1; });
  for (int i = 0; i < 5; ++i) LoopDriver<TypeParam>::serve(loop, 0.005);
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(repeating, 3);
}

TYPED_TEST_P(MainLoopContract, CancelledAndUnknownTimersNeverFire) {
  auto& loop = this->loop();
  bool fired = false;
  auto timer = loop.startTimer(0.001, false, [&] { fired = true; });
  loop.cancelTimer(timer);
  loop.cancelTimer(timer + 1000);
  bool later = false;
  loop.startTimer(0.01, false, [&] { later = true; });
  this->serveUntil([&] { return later; });
  EXPECT_TRUE(later);
  EXPECT_FALSE(fired);
}

TYPED_TEST_P(MainLoopContract, WatchFiresWhenReadableAndOnHangUpUntilUnwatched) {
  auto& loop = this->loop();
  Pipe pipe;
  int calls = 0;
  char byte;
  MainLoop::WatchId watch = 0;
  watch = loop.watchReadable(pipe.fds[0], [&] {
    ++calls;
    if (read(pipe.fds[0], &byte, 1) == 0) loop.unwatch(watch);  // hung up
  });
  LoopDriver<TypeParam>::serve(loop, 0);
  EXPECT_EQ(calls, 0);
  pipe.writeByte();
  this->serveUntil([&] { return calls == 1; });
  EXPECT_EQ(calls, 1);
  pipe.closeWriter();
  this->serveUntil([&] { return calls == 2; });
  for (int i = 0; i < 3; ++i) LoopDriver<TypeParam>::serve(loop, 0.001);
  EXPECT_EQ(calls, 2);
}

TYPED_TEST_P(MainLoopContract, ServePendingIsReentrantFromACallback) {
  auto& loop = this->loop();
  Pipe pipe;
  std::vector<std::string> events;
  MainLoop::WatchId watch = 0;
  watch = loop.watchReadable(pipe.fds[0], [&] {
    char byte;
    ASSERT_EQ(read(pipe.fds[0], &byte, 1), 1);
    loop.unwatch(watch);
    events.push_back("watch");
    loop.post([&] { events.push_back("nested block"); });
    // Like a lock wait on the main thread: the loop keeps serving inside the callback.
    loop.servePending(1.0);
    events.push_back("watch done");
  });
  pipe.writeByte();
  this->serveUntil([&] { return events.size() == 3; });
  EXPECT_EQ(events, (std::vector<std::string>{"watch", "nested block", "watch done"}));
}

// A lock wait serves for 0.01 s: what is pending runs, a timer that is not due stays put, and
// the call comes back instead of waiting for that timer.
TYPED_TEST_P(MainLoopContract, ServePendingRunsOnlyWhatIsPendingWithinItsBound) {
  auto& loop = this->loop();
  bool lateTimer = false;
  loop.startTimer(30.0, false, [&] { lateTimer = true; });
  int posted = 0;
  loop.post([&] { ++posted; });
  loop.servePending(0.01);
  EXPECT_EQ(posted, 1);
  loop.servePending(0.01);  // nothing pending at all
  EXPECT_FALSE(lateTimer);
}

TYPED_TEST_P(MainLoopContract, ServingFromTheMainThreadOnlyThroughTheRegistry) {
  auto& loop = this->loop();
  MainLoop* before = mainLoop();
  setMainLoop(&loop);
  EXPECT_EQ(mainLoop(), &loop);
  int ran = 0;
  loop.post([&] { ++ran; });
  bool servedElsewhere = true;
  std::thread other([&] { servedElsewhere = servePendingIfMainThread(0.01); });
  other.join();
  EXPECT_FALSE(servedElsewhere);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(servePendingIfMainThread(0.01));
  EXPECT_EQ(ran, 1);
  setMainLoop(nullptr);
  EXPECT_FALSE(servePendingIfMainThread(0.01));
  setMainLoop(before);
}

REGISTER_TYPED_TEST_SUITE_P(MainLoopContract, BlocksPostedFromOtherThreadsRunOnTheMainThreadInOrder,
                            OneShotTimerFiresOnceAndRepeatingTimerUntilCancelled,
                            CancelledAndUnknownTimersNeverFire,
                            WatchFiresWhenReadableAndOnHangUpUntilUnwatched,
                            ServePendingIsReentrantFromACallback,
                            ServePendingRunsOnlyWhatIsPendingWithinItsBound,
                            ServingFromTheMainThreadOnlyThroughTheRegistry);

}  // namespace platform::testing
