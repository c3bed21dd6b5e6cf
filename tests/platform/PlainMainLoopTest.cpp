#include "platform/PlainMainLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

// Serves until `done` holds; the bound only keeps a broken loop from hanging the suite.
template <class Done>
void serveUntil(PlainMainLoop& loop, Done done) {
  for (int round = 0; round < 2000 && !done(); ++round) loop.servePending(0.05);
}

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

TEST(PlainMainLoop, BlocksPostedFromOtherThreadsRunOnTheMainThreadInOrder) {
  PlainMainLoop loop;
  std::vector<int> order;
  bool allOnMain = true;
  std::thread poster([&] {
    EXPECT_FALSE(loop.isMainThread());
    for (int i = 0; i < 100; ++i) loop.post([&, i] {
        allOnMain = allOnMain && loop.isMainThread();
        order.push_back(i);
      });
  });
  poster.join();
  serveUntil(loop, [&] { return order.size() == 100; });
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST(PlainMainLoop, QuitFromAnotherThreadEndsRun) {
  PlainMainLoop loop;
  bool ran = false;
  loop.post([&] { ran = true; });
  std::thread stopper([&] { loop.quit(); });
  loop.run();
  stopper.join();
  EXPECT_TRUE(ran);
}

TEST(PlainMainLoop, OneShotTimerFiresOnceAndRepeatingTimerUntilCancelled) {
  PlainMainLoop loop;
  int oneShot = 0, repeating = 0;
  loop.startTimer(0.001, false, [&] { ++oneShot; });
  MainLoop::TimerId tick = 0;
  tick = loop.startTimer(0.001, true, [&] {
    if (++repeating == 3) loop.cancelTimer(tick);  // cancelling from its own callback
  });
  serveUntil(loop, [&] { return repeating >= 3 && oneShot >= 1; });
  for (int i = 0; i < 5; ++i) loop.servePending(0.005);
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(repeating, 3);
}

TEST(PlainMainLoop, CancelledAndUnknownTimersNeverFire) {
  PlainMainLoop loop;
  bool fired = false;
  auto timer = loop.startTimer(0.001, false, [&] { fired = true; });
  loop.cancelTimer(timer);
  loop.cancelTimer(timer + 1000);
  bool later = false;
  loop.startTimer(0.01, false, [&] { later = true; });
  serveUntil(loop, [&] { return later; });
  EXPECT_TRUE(later);
  EXPECT_FALSE(fired);
}

TEST(PlainMainLoop, WatchFiresWhenReadableAndOnHangUpUntilUnwatched) {
  PlainMainLoop loop;
  Pipe pipe;
  int calls = 0;
  char byte;
  MainLoop::WatchId watch = 0;
  watch = loop.watchReadable(pipe.fds[0], [&] {
    ++calls;
    if (read(pipe.fds[0], &byte, 1) == 0) loop.unwatch(watch);  // hung up
  });
  loop.servePending(0);
  EXPECT_EQ(calls, 0);
  pipe.writeByte();
  serveUntil(loop, [&] { return calls == 1; });
  EXPECT_EQ(calls, 1);
  pipe.closeWriter();
  serveUntil(loop, [&] { return calls == 2; });
  for (int i = 0; i < 3; ++i) loop.servePending(0.001);
  EXPECT_EQ(calls, 2);
}

TEST(PlainMainLoop, ServePendingIsReentrantFromACallback) {
  PlainMainLoop loop;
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
  serveUntil(loop, [&] { return events.size() == 3; });
  EXPECT_EQ(events, (std::vector<std::string>{"watch", "nested block", "watch done"}));
}

TEST(MainLoopRegistry, HoldsTheInstalledLoop) {
  PlainMainLoop loop;
  MainLoop* before = mainLoop();
  setMainLoop(&loop);
  EXPECT_EQ(mainLoop(), &loop);
  setMainLoop(before);
}

}  // namespace
}  // namespace platform
