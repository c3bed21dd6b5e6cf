// The rest of the model window's controller: opening and closing the light and image panel,
// stay on top, the ambient and light-emitting-material toggles, the statistics fields,
// progress that is not a number, the footer while the first frame is prepared, the typed
// date, and the close sequence taking every panel, sheet and popover along.
#include <cmath>

#include "AppTestSupport.h"
#include "app/panels/ModelDateText.h"
#include "app/panels/ModelWindowPanels.h"
#include "engine/DateHelpers.h"

namespace apptest {
namespace {

struct WindowPanelsFixture : AppFixture {
  std::shared_ptr<HalvixController> makeController() {
    auto c = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "model"), services(),
                                                [](HXDocument&) {});
    useTinySky(*c);
    return c;
  }
  // A window of a model shown over a background image: no sky to compute at the start.
  std::shared_ptr<HalvixController> imageBackgroundController(StoreClient& client) {
    client.withStore([](hostclient::SettingsStore& s) {
      s.setNumber("backgroundType", 1);
      return 0;
    });
    return std::make_shared<HalvixController>(client.document(), services(), [](HXDocument&) {});
  }
};

TEST_F(WindowPanelsFixture, LightImagePanelTogglesOnTheWindowsRenderer) {
  auto controller = makeController();
  HalvixLightImageSettingsController& panel = controller->panels().lightImageSettingsController;
  EXPECT_FALSE(panel.isVisible);
  controller->toggleLightImageSettingsPanel();
  EXPECT_TRUE(panel.isVisible);
  EXPECT_EQ(panel.representedObject, controller->sharedRenderer());
  controller->toggleLightImageSettingsPanel();
  EXPECT_FALSE(panel.isVisible);
}

TEST_F(WindowPanelsFixture, StayOnTopToggles) {
  auto controller = makeController();
  EXPECT_FALSE(controller->panels().isStayOnTop);
  controller->toggleStayOnTop();
  EXPECT_TRUE(controller->panels().isStayOnTop);
  controller->toggleStayOnTop();
  EXPECT_FALSE(controller->panels().isStayOnTop);
}

TEST_F(WindowPanelsFixture, AmbientAndLightEmittingToggleRememberTheirFactor) {
  auto controller = makeController();
  HalvixRenderer& r = controller->renderer();
  r.ambient = 20.0f;
  r.lem = 0.0f;  // off from the start: on gives the window's default
  ModelWindowPanels& p = controller->panels();
  EXPECT_TRUE(p.useAO.isOn);
  EXPECT_FALSE(p.useLEM.isOn);

  controller->toggleAmbientLight();
  EXPECT_EQ(r.renderer()->lightFactors().ambient, 0.0f);
  EXPECT_FALSE(p.useAO.isOn);
  controller->toggleAmbientLight();
  EXPECT_EQ(r.ambient.get(), 20.0f);
  r.ambient = 4.0f;  // a light set changes it meanwhile
  controller->toggleAmbientLight();
  controller->toggleAmbientLight();
  EXPECT_EQ(r.ambient.get(), 4.0f);

  controller->toggleLightEmittingMaterials();
  EXPECT_EQ(r.lem.get(), 10.0f);
  EXPECT_TRUE(p.useLEM.isOn);
}

TEST_F(WindowPanelsFixture, ProgressThatIsNotANumberIsDropped) {
  auto controller = makeController();
  HalvixRenderer& r = controller->renderer();
  controller->rendererUpdateProgress(r, 0.25f);
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    controller->rendererUpdateProgress(r, bad);
    EXPECT_EQ(controller->progress.get(), 25.0) << bad;
  }
  controller->rendererUpdateProgress(r, 1.0f);
  EXPECT_EQ(controller->progress.get(), 100.0);
}

TEST_F(WindowPanelsFixture, StatisticsFollowFramesAndTheEnginesTexts) {
  auto controller = makeController();
  HalvixRenderer& r = controller->renderer();
  RenderStatistics& stats = controller->panels().statistics;
  RenderedImage image;
  image.width = 320;
  image.height = 200;
  image.pixels.assign(320 * 200 * 4, 0);
  controller->rendererDidRenderImage(r, image, {}, false);
  controller->rendererUpdateMessage(r, "Rendering in progress: 1 samples.");
  EXPECT_EQ(stats.renderTime1.get(), "320 × 200 px, 1 sample");
  EXPECT_EQ(stats.renderTime2.get(), "0.0 s");
  controller->rendererUpdateMessage(r, "Rendering in progress: 12 samples.");
  EXPECT_EQ(stats.renderTime1.get(), "320 × 200 px, 12 samples");
  controller->rendererUpdateMessage(r, "Rendering finished. Samples=30 Time=4.25s");
  EXPECT_EQ(stats.renderTime1.get(), "320 × 200 px, 30 samples");
  EXPECT_EQ(stats.renderTime2.get(), "4.2 s");
  controller->rendererUpdateMessage(r, "Reloading...");
  EXPECT_EQ(stats.renderTime2.get(), "4.2 s") << "other texts leave the fields";
  // A new sky's first look in the finished window: in progress again, nothing counted yet.
  controller->rendererUpdateMessage(r, "Rendering in progress: 0 samples.");
  EXPECT_EQ(controller->statusMessage.get(), "Rendering in progress: 0 samples.");
  EXPECT_EQ(stats.renderTime1.get(), "320 × 200 px, 0 samples");
  EXPECT_EQ(stats.renderTime2.get(), "0.0 s");
}

// After a rendering finished, an exposure change makes the engine tone one more pass without
// restarting: the time shown stays the rendering's own, not the minutes the window sat idle.
TEST(RenderStatistics, PassesAfterAFinishedRenderingCountOnFromItsTime) {
  RenderStatistics stats;
  stats.frameShown(320, 200);
  stats.messageArrived("Rendering in progress: 1 samples.", 100.0);
  stats.messageArrived("Rendering finished. Samples=30 Time=4.20s", 104.2);
  stats.messageArrived("Rendering in progress: 31 samples.", 170.0);
  EXPECT_EQ(stats.renderTime1.get(), "320 × 200 px, 31 samples");
  EXPECT_EQ(stats.renderTime2.get(), "4.2 s");
  stats.messageArrived("Rendering finished.", 170.0);
  EXPECT_EQ(stats.renderTime2.get(), "4.2 s");
  stats.messageArrived("Rendering in progress: 32 samples.", 172.0);
  EXPECT_EQ(stats.renderTime2.get(), "6.2 s") << "further passes count on from there";
  stats.messageArrived("Rendering in progress: 1 samples.", 300.0);
  stats.messageArrived("Rendering in progress: 2 samples.", 301.5);
  EXPECT_EQ(stats.renderTime2.get(), "1.5 s") << "a restart counts from itself";
}

// The footer ends a text too long for it in an ellipsis: the notice that the host is gone,
// which stays, comes before the status, which passes.
TEST_F(WindowPanelsFixture, HostGoneNoticeStandsBeforeTheStatus) {
  auto document = std::make_shared<HXDocument>(nullptr, "model");
  auto controller = std::make_shared<HalvixController>(document, services(), [](HXDocument&) {});
  HalvixRenderer& r = controller->renderer();
  controller->rendererUpdateMessage(r, "Rendering finished. Samples=30 Time=4.25s");
  document->disconnected.emit();
  EXPECT_EQ(controller->statusMessage.get(),
            "The modelling program is no longer connected. Rendering finished. Samples=30 Time=4.25s");
  controller->rendererUpdateMessage(r, "Rendering in progress: 3 samples.");
  EXPECT_EQ(controller->statusMessage.get(),
            "The modelling program is no longer connected. Rendering in progress: 3 samples.");
}

TEST_F(WindowPanelsFixture, FooterSaysWhatTheFirstFrameWaitsForUntilTheEngineSpeaks) {
  StoreClient client(dir.path);
  auto controller = imageBackgroundController(client);
  std::vector<std::string> shown;
  auto watch = controller->statusMessage.subscribe([&](const std::string& text) { shown.push_back(text); });
  controller->prepareRendering(false);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Processing objects...");
  EXPECT_EQ(shown.back(), "Loading the background image...");
  EXPECT_TRUE(serveUntil([&] { return controller->statusMessage.get().rfind("Rendering", 0) == 0; }));
  controller->windowWillClose();
}

TEST_F(WindowPanelsFixture, TypedDateGoesThroughTheWindowsDatePath) {
  auto controller = makeController();
  engine::RaytraceImpl& engine = *controller->renderer().renderer();
  engine.SetBackgroundSettings(0.0f, 48.1f, 11.6f, 2024, 6, 21, 10, 30, 0, 1.0f);
  controller->updateDateTime();
  EXPECT_TRUE(controller->takeDateTimeFromText(" 2025-01-02 07:45 "));
  EXPECT_EQ(controller->dateTime.get(), (ModelDateTime{2025, 1, 2, 7, 45, 0}));
  EXPECT_DOUBLE_EQ(engine.GetJulianDay(), engine::ToJulianDay(2025, 1, 2, 7, 45, 0, 11.6f));
  EXPECT_FALSE(controller->takeDateTimeFromText("tomorrow"));
  EXPECT_EQ(controller->dateTime.get(), (ModelDateTime{2025, 1, 2, 7, 45, 0}));
}

TEST(ModelDateText, ReadsWhatItWritesAndRefusesDatesThatDoNotExist) {
  EXPECT_EQ(FormatModelDateTime({2024, 2, 9, 8, 5, 0}), "2024-02-09 08:05");
  EXPECT_EQ(ParseModelDateTime("2024-02-29 23:59"), (ModelDateTime{2024, 2, 29, 23, 59, 0}));
  for (const char* text : {"2023-02-29 10:00", "2024-13-01 10:00", "2024-04-31 10:00", "2024-01-01 24:00",
                           "2024-01-01 10:60", "2024-01-01", "2024-01-01 10:00 x", "0000-01-01 10:00",
                           "99999-01-01 10:00", ""})
    EXPECT_FALSE(ParseModelDateTime(text).has_value()) << text;
}

TEST_F(WindowPanelsFixture, CloseSequenceClosesEveryPanelSheetAndPopoverWithoutApplyingThem) {
  StoreClient client(dir.path);
  auto controller = imageBackgroundController(client);
  controller->prepareRendering(false);
  controller->toggleLightImageSettingsPanel();
  controller->showCameraSettingsPopover();
  controller->showEyeHeightPopover();
  controller->showBackgroundSettings();
  ModelWindowPanels& p = controller->panels();
  ASSERT_TRUE(p.backgroundSettingsController && p.cameraSettingsPopover && p.eyeHeightPopover);
  p.backgroundSettingsController->updateMode(BackgroundModeTag_Sky);

  controller->windowWillClose();
  EXPECT_FALSE(p.lightImageSettingsController.isVisible);
  EXPECT_FALSE(p.backgroundSettingsController);
  EXPECT_FALSE(p.cameraSettingsPopover);
  EXPECT_FALSE(p.eyeHeightPopover);
  EXPECT_EQ(client.withStore([](auto& s) { return s.number("backgroundType", -1); }), 1) << "nothing applied";
  EXPECT_TRUE(client.appClosed());
}

}  // namespace
}  // namespace apptest
