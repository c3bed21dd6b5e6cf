// The model window closed by work served while one of its engine calls waits for the parameter
// lock (the capture script and the test hooks close windows from posted blocks): the frame
// stays, with its controller and engine, until the call has returned, and goes with its
// controller right after. Closed at once, the call would go on in a freed engine.
#include <wx/app.h>
#include <wx/weakref.h>

#include "HalvixFrame.h"
#include "WxAppFixture.h"

namespace apptest {
namespace {

struct ClosingWindow : WxAppFixture {
  std::shared_ptr<HalvixController> owner;  // dropped by the close sequence, as the server object does
  wxWeakRef<HalvixFrame> frame;

  void SetUp() override {
    AppFixture::SetUp();
    ModelWindowServices s = services();
    s.makeWindow = [this](HalvixController& c) {
      frame = new HalvixFrame(c, loop);
      return std::make_unique<WxWindowView>(frame.get());
    };
    owner = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "model"), s,
                                               [this](HXDocument&) { owner.reset(); });
    owner->showWindow();
  }
  void TearDown() override {
    owner.reset();
    for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);  // lets wx delete the frame
    AppFixture::TearDown();
  }
};

TEST_F(ClosingWindow, ACloseServedDuringAnEngineCallTakesEffectOnceTheCallHasReturned) {
  ASSERT_TRUE(pumpUntil([&] { return frame && frame->IsShownOnScreen(); }));
  std::weak_ptr<HalvixController> controller = owner;
  HalvixRenderer& renderer = owner->renderer();
  bool closeServed = false;
  {
    ParameterLockHeldUntilServed holder(loop);
    loop.post([&] {
      closeServed = true;
      if (frame) frame->Close();
    });
    renderer.exposure = 2.0f;  // queued for the engine under the lock
  }
  ASSERT_TRUE(closeServed) << "the lock wait served nothing: the test no longer covers the race";
  ASSERT_FALSE(controller.expired()) << "the window closed in the middle of its engine call";
  EXPECT_TRUE(frame && frame->IsShown());
  ASSERT_TRUE(renderer.renderer());
  EXPECT_EQ(renderer.renderer()->exposure(), 2.0f);

  EXPECT_TRUE(pumpUntil([&] { return controller.expired() && !frame; })) << "the close was lost";
}

}  // namespace
}  // namespace apptest
