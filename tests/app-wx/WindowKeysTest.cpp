// The model window on wx under a display: Esc pressed while the render view holds the focus
// reaches the window and, through its controller, the presets window that stops a running
// camera animation. wx hands key events to the focused window only, so this is what breaks
// when the window stops hooking keys before its children see them.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include "HalvixFrame.h"
#include "WxAppFixture.h"

namespace apptest {
namespace {

class CountingPresets final : public PresetsWindow {
 public:
  explicit CountingPresets(int& cancels) : cancels_(cancels) {}
  void initializeScene() override {}
  void rendererDidRenderImage(const RenderedImage&, bool) override {}
  void didMoveCamera() override {}
  void cancelOperation() override { ++cancels_; }
  void close() override {}

 private:
  int& cancels_;
};

struct WindowKeys : WxAppFixture {
  int cancels = 0;
  HalvixFrame* frame = nullptr;
  std::shared_ptr<HalvixController> controller;
  wxUIActionSimulator input;

  void SetUp() override {
    AppFixture::SetUp();
    ModelWindowServices s = services();
    s.makeWindow = [this](HalvixController& c) {
      frame = new HalvixFrame(c, loop);
      return std::make_unique<WxWindowView>(frame);
    };
    s.makePresetsWindow = [this](HalvixController&) { return std::make_unique<CountingPresets>(cancels); };
    controller = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "model"), s,
                                                    [](HXDocument&) {});
    controller->showWindow();
  }
  // Input enabled, the pointer over the render view and the keyboard focus in it.
  void focusRenderView() {
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    controller->isUserInteractionEnabled = true;
    wxWindow* view = frame->renderViewPanel();
    // Without a window manager the keyboard goes to the window under the pointer.
    const wxRect area = view->GetScreenRect();
    ASSERT_TRUE(input.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2));
    frame->Raise();
    view->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; })) << "the render view never got the focus";
  }

  // Holds `key` down, then presses Esc: once Esc has arrived, the key press has been handled.
  bool holdKeyThenEscape(int key, int cancelsBefore) {
    input.KeyDown(key);
    input.Char(WXK_ESCAPE);
    return pumpUntil([&] { return cancels > cancelsBefore; });
  }

  void TearDown() override {
    controller.reset();  // takes its window along
    for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);  // lets wx delete the frame
    AppFixture::TearDown();
  }
};

TEST_F(WindowKeys, EscapeInTheRenderViewReachesThePresetsThroughTheController) {
  focusRenderView();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(input.Char(WXK_ESCAPE));
  EXPECT_TRUE(pumpUntil([&] { return cancels == 1; })) << "Esc did not reach the controller";

  // A navigation key is the view's own and cancels nothing: once the Esc sent after it has
  // arrived, it has been handled too.
  ASSERT_TRUE(input.Char('w'));
  ASSERT_TRUE(input.Char(WXK_ESCAPE));
  EXPECT_TRUE(pumpUntil([&] { return cancels >= 2; }));
  EXPECT_EQ(cancels, 2);
}

TEST_F(WindowKeys, WhileAnAnimationPlaysTheViewTakesNoKeysButEscStillCancels) {
  focusRenderView();
  if (HasFatalFailure()) return;
  const HalvixRenderView& view = frame->renderViewPanel()->renderView();

  controller->willStartAnimation();
  ASSERT_TRUE(holdKeyThenEscape('w', 0)) << "Esc did not reach the controller during the animation";
  EXPECT_FALSE(view.heldKeys().forward);
  input.KeyUp('w');

  controller->didEndAnimation();
  ASSERT_TRUE(holdKeyThenEscape('w', 1));
  EXPECT_TRUE(view.heldKeys().forward) << "navigation did not come back after the animation";
  input.KeyUp('w');
  EXPECT_TRUE(pumpUntil([&] { return !view.heldKeys().forward; }));
}

}  // namespace
}  // namespace apptest
