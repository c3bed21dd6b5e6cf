// Playing presets on the model window's engine: a view at once, a path along its key frames
// on the test clock as finished frames arrive, Esc, and deleting or exploding what plays.
#include "PresetsTestSupport.h"

namespace apptest {
namespace {

using Playback = PresetsFixture;

void finishedFrame(HalvixPresetsController& presets) { presets.rendererDidRenderImage(RenderedImage{}, true); }

TEST_F(Playback, AViewIsShownAtOnceAndItsDateGoesToTheHost) {
  auto target = makeView("Target", {100, 200, 65}, 1.0f);
  storePresets({target});
  open();
  controller->renderer().isCameraLinked = true;  // so the client hears the date
  placeCamera({0, 0, 60}, {1, 0, 0});
  select({0});
  presets->activatePreset();
  EXPECT_FALSE(presets->isAnimating());
  EXPECT_EQ(cameraPosition(), Eigen::Vector3f(100, 200, 65));
  EXPECT_TRUE(controller->shouldUpdateOnResize);  // navigation is back
  EXPECT_TRUE(serveUntil([&] { return client->lastDateTime().has_value(); }));
}

TEST_F(Playback, APathFollowsTheClockOnFinishedFramesAndEscEndsItOnItsLastKey) {
  storePresets({makePath("P", {{0, 0, 60}, {100, 0, 60}, {100, 100, 60}})});  // keys at 0, 10, 20 s
  open();
  // Lens settings that playing must keep.
  const float target[3] = {1, 2, 3}, direction[3] = {1, 0, 0}, up[3] = {0, 0, 1}, position[3] = {0, 0, 0};
  engine().SetCamera(position, direction, up, 0.8f, target, true, 0.5f, 42.0f);
  select({0});
  presets->activatePreset();
  ASSERT_TRUE(presets->isAnimating());
  EXPECT_FALSE(controller->shouldUpdateOnResize);
  EXPECT_EQ(cameraPosition(), Eigen::Vector3f(0, 0, 60));

  now += 2.5;
  presets->rendererDidRenderImage(RenderedImage{}, false);  // not finished: no step
  EXPECT_EQ(cameraPosition(), Eigen::Vector3f(0, 0, 60));
  finishedFrame(*presets);
  EXPECT_NEAR(cameraPosition().x(), 25.0f, 1e-3f);
  EXPECT_TRUE(engine().queuedCamera().dof);
  EXPECT_EQ(engine().queuedCamera().focusDistance, 42.0f);

  // A second double-click while it plays does nothing.
  now += 10;
  presets->activatePreset();
  finishedFrame(*presets);
  EXPECT_NEAR(cameraPosition().y(), 25.0f, 1e-3f);

  presets->cancelOperation();
  EXPECT_TRUE(presets->isAnimating()) << "Esc takes effect on the next finished frame";
  finishedFrame(*presets);
  EXPECT_FALSE(presets->isAnimating());
  EXPECT_EQ(cameraPosition(), Eigen::Vector3f(100, 100, 60));
  EXPECT_TRUE(controller->shouldUpdateOnResize);
}

TEST_F(Playback, DeletingOrExplodingWhatPlaysLeavesTheAnimationWhole) {
  const std::vector<ViewPreset> views = {*makeView("A", {0, 0, 60}), *makeView("B", {0, 100, 60})};
  storePresets({makePath("P", {{0, 0, 60}, {100, 0, 60}}),
                std::make_shared<TourAnimationPreset>(views, "T", false, 0, 0, 0, 0, -1, 1, 1, 2, 2)});
  open();
  select({0});
  presets->activatePreset();
  presets->deleteItem();
  EXPECT_EQ(names(), (std::vector<std::string>{"T"}));
  now += 5;
  finishedFrame(*presets);
  EXPECT_NEAR(cameraPosition().x(), 50.0f, 1e-3f);
  now += 10;
  finishedFrame(*presets);
  EXPECT_FALSE(presets->isAnimating());

  select({0});
  presets->activatePreset();  // the tour: A for 1 s, then 2 s to B
  presets->explode();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  now += 2;
  finishedFrame(*presets);
  EXPECT_NEAR(cameraPosition().y(), 50.0f, 1e-3f);
}

// A capture renders the camera it queued; a preset played meanwhile would change it.
TEST_F(Playback, NothingPlaysWhileAnImageIsCaptured) {
  storePresets({makeView("Target", {100, 200, 65}, 1.0f)});
  open();
  placeCamera({0, 0, 60}, {1, 0, 0});
  select({0});
  controller->isCapturingImage = true;
  presets->activatePreset();
  EXPECT_EQ(cameraPosition(), Eigen::Vector3f(0, 0, 60));
  EXPECT_TRUE(controller->shouldUpdateOnResize);
  controller->isCapturingImage = false;
}

TEST_F(Playback, NothingPlaysWithoutASelectionOrWithoutCamera) {
  auto blank = makeView("Blank");
  blank->noCamera = true;
  storePresets({blank, std::make_shared<CameraAnimationPreset>("Empty", false, 0, 0, 0, 0, -1)});
  open();
  presets->activatePreset();
  for (size_t row : {0u, 1u}) {
    select({row});
    presets->activatePreset();
    EXPECT_FALSE(presets->isAnimating());
    EXPECT_TRUE(controller->shouldUpdateOnResize);
  }
}

}  // namespace
}  // namespace apptest
