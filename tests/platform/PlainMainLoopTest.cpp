/*
 * Runs the shared main-loop contract against PlainMainLoop, served by calling servePending
 * directly, and checks that quit from another thread ends run only after work posted before it.
 */
#include "platform/PlainMainLoop.h"

#include <gtest/gtest.h>

#include <thread>

#include "MainLoopContract.h"

namespace platform::testing {

template <>
struct LoopDriver<PlainMainLoop> {
  static std::unique_ptr<PlainMainLoop> make() { return std::make_unique<PlainMainLoop>(); }
  static void serve(PlainMainLoop& loop, double seconds) { loop.servePending(seconds); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Plain, MainLoopContract, PlainMainLoop);

namespace {

TEST(PlainMainLoop, QuitFromAnotherThreadEndsRunAfterWhatWasPostedBefore) {
  PlainMainLoop loop;
  bool ran = false;
  loop.post([&] { ran = true; });
  // quit may arrive before or after run starts; the test requires the earlier posted block to run
  // in both cases.
  std::thread stopper([&] { loop.quit(); });
  loop.run();
  stopper.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform::testing
