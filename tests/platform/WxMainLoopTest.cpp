#include "platform/WxDialogs.h"
#include "platform/WxMainLoop.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <thread>

#include "MainLoopContract.h"

namespace platform::testing {

namespace {

// wx with GTK, once for the process, with an active loop the tests drive step by step.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "platform_wx_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "wx could not start (no display?)";
    loop_ = std::make_unique<wxGUIEventLoop>();
    wxEventLoopBase::SetActive(loop_.get());
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    loop_.reset();
    wxEntryCleanup();
  }

 private:
  std::unique_ptr<wxGUIEventLoop> loop_;
};

const auto* const kWxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

// Served the way the application is: by the toolkit's own loop, never by servePending.
template <>
struct LoopDriver<WxMainLoop> {
  static std::unique_ptr<WxMainLoop> make() { return std::make_unique<WxMainLoop>(); }
  static void serve(WxMainLoop&, double seconds) {
    wxEventLoopBase::GetActive()->DispatchTimeout(static_cast<unsigned long>(seconds * 1000));
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Wx, MainLoopContract, WxMainLoop);

namespace {

TEST(WxMainLoop, ServePendingLeavesTheToolkitsOwnEventsAlone) {
  WxMainLoop loop;
  bool toolkitEvent = false, posted = false;
  wxTheApp->CallAfter([&] { toolkitEvent = true; });
  loop.post([&] { posted = true; });
  loop.servePending(0.01);
  EXPECT_TRUE(posted);
  EXPECT_FALSE(toolkitEvent) << "a lock wait dispatched the toolkit's events";
  // Drain it so it cannot outlive the flag it writes.
  for (int i = 0; i < 200 && !toolkitEvent; ++i) {
    wxEventLoopBase::GetActive()->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
  }
  EXPECT_TRUE(toolkitEvent);
}

// Runs a real toolkit loop until `stop` is called, or gives up after 10 s so that a loop that
// never wakes ends the test instead of hanging the suite. Answers whether it gave up.
template <class Start>
bool runToolkitLoop(Start start) {
  wxEventLoopBase* outer = wxEventLoopBase::GetActive();
  wxGUIEventLoop running;
  bool gaveUp = false;
  wxTimer safetyNet;
  safetyNet.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    gaveUp = true;
    running.Exit();
  });
  safetyNet.StartOnce(10000);
  start([&] { running.Exit(); });
  running.Run();
  wxEventLoopBase::SetActive(outer);
  return gaveUp;
}

// The blocked toolkit loop wakes for a block posted by another thread (as the rendering
// thread's frames reach the window).
TEST(WxMainLoop, ABlockPostedFromAnotherThreadWakesTheRunningToolkitLoop) {
  WxMainLoop loop;
  bool reached = false;
  std::thread poster;
  bool gaveUp = runToolkitLoop([&](auto stop) {
    poster = std::thread([&loop, &reached, stop] {
      loop.post([&reached, stop] {
        reached = true;
        stop();
      });
    });
  });
  poster.join();
  EXPECT_TRUE(reached);
  EXPECT_FALSE(gaveUp);
}

// The application makes its loop during start-up, before the toolkit's loop runs.
TEST(WxMainLoop, WorksWhenMadeBeforeTheToolkitLoopRuns) {
  wxEventLoopBase* outer = wxEventLoopBase::GetActive();
  wxEventLoopBase::SetActive(nullptr);
  WxMainLoop loop;
  wxEventLoopBase::SetActive(outer);
  int fired = 0;
  bool gaveUp = runToolkitLoop([&](auto stop) {
    loop.startTimer(0.001, false, [&fired] { ++fired; });
    loop.post([&loop, &fired, stop] { loop.startTimer(0.002, false, [&fired, stop] { ++fired; stop(); }); });
  });
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(gaveUp);
}

TEST(WxDialogs, WildcardListsEachTypeWithItsExtensions) {
  EXPECT_EQ(wildcardFor({{"PNG", {"png"}}, {"JPEG", {"jpg", "jpeg"}}}),
            "PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg");
  EXPECT_EQ(wildcardFor({}), "");
}

}  // namespace
}  // namespace platform::testing
