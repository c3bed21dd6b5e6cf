// Start-up: the fallbacks are registered and never written, the last-window rule, and a
// service name that another instance holds. The end: the sky thread's work is done first.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "app/DefaultKeys.h"
#include "sky/SkyThread.h"

namespace apptest {
namespace {

using StartUp = AppFixture;

TEST_F(StartUp, FallbacksAreRegisteredButNotWritten) {
  EXPECT_TRUE(defaults->boolForKey(HalvixDefaultKey_ClosingLastWindowQuitsApp));
  EXPECT_TRUE(defaults->boolForKey(HalvixDefaultKey_ShowStatistics));
  EXPECT_EQ(defaults->stringForKey(HalvixDefaultKey_ImageCaptureFormat), "public.png");
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_PanoramaImageCaptureWidth), 4096);
  EXPECT_EQ(defaults->stringForKey("TerminationCriteria"), "Samples");
  EXPECT_FALSE(defaults->isStored(HalvixDefaultKey_ImageCaptureFormat));
  EXPECT_FALSE(std::filesystem::exists(defaults->file()));
}

TEST_F(StartUp, ClosingTheLastWindowQuitsUnlessTheUserSaidNo) {
  AppDelegate app(*defaults, services(), {});
  EXPECT_TRUE(app.applicationShouldTerminateAfterLastWindowClosed());
  defaults->setBool(HalvixDefaultKey_ClosingLastWindowQuitsApp, false);
  EXPECT_FALSE(app.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(StartUp, SecondInstanceCannotRegisterTheServiceName) {
  hostlink::ServiceOptions options;
  options.directory = dir.path;
  AppDelegate first(*defaults, services(), {});
  first.applicationDidFinishLaunching(loop, options);
  ASSERT_NE(first.connection(), nullptr);
  EXPECT_EQ(first.connection()->socketPath(), hostlink::socketPathFor(dir.path, hostlink::HXServiceName(getuid())));

  AppDelegate second(*defaults, services(), {});
  EXPECT_THROW(second.applicationDidFinishLaunching(loop, options), hostlink::LinkError);
}

// A sky still being drawn when the process exits would meet the graphics library's objects
// dead: the application's end waits for the sky thread's work.
TEST_F(StartUp, TheApplicationsEndFinishesTheSkyThreadsWork) {
  auto app = std::make_unique<AppDelegate>(*defaults, services(), HXServerObject::ApplicationHooks{});
  struct Drawing {
    std::atomic<bool> ending = false, done = false;
  };
  auto drawing = std::make_shared<Drawing>();
  // A drawing that is still under way a while after the application has begun to end.
  engine::SkyThread::Instance().Post([drawing] {
    while (!drawing->ending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    drawing->done = true;
  });
  drawing->ending = true;
  app.reset();
  EXPECT_TRUE(drawing->done);
}

}  // namespace
}  // namespace apptest
