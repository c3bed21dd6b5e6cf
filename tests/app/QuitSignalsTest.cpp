// SIGTERM and SIGINT quit from the main loop, not from inside the handler; once taken, the next
// one has the default action again (a quit that hangs can still be ended), and the handling
// that was there before comes back when the application lets go.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/QuitSignals.h"
#include "platform/PlainMainLoop.h"

namespace {

struct sigaction HandlingOf(int signal) {
  struct sigaction handling {};
  sigaction(signal, nullptr, &handling);
  return handling;
}

TEST(QuitSignals, ATermOrIntQuitsFromTheMainLoopOnceAndTheHandlingBeforeComesBack) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Ignored before, so that what comes back is told apart from the default.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(signal, &ignore, &before), 0);
    platform::PlainMainLoop loop;
    int quits = 0;
    {
      QuitSignals signals(loop, [&] { ++quits; });
      ASSERT_EQ(raise(signal), 0);
      EXPECT_EQ(quits, 0) << "quit from inside the signal handler";
      EXPECT_EQ(HandlingOf(signal).sa_handler, SIG_DFL) << "a second signal would not end a hanging quit";
      for (int i = 0; i < 100 && quits == 0; ++i) loop.servePending(0.05);
      EXPECT_EQ(quits, 1);
    }
    EXPECT_EQ(HandlingOf(signal).sa_handler, SIG_IGN);
    sigaction(signal, &before, nullptr);
  }
}

}  // namespace
