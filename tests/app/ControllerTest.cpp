// The model window controller: what a rendering start takes from the client and the settings
// file, reload, repeated starts, date and time, and the close sequence.
#include "AppTestSupport.h"
#include "engine/DateHelpers.h"

namespace apptest {
namespace {

struct ControllerFixture : AppFixture {
  std::vector<std::string> closedDocuments;

  std::shared_ptr<HalvixController> makeController(std::shared_ptr<HXDocument> document) {
    auto controller = std::make_shared<HalvixController>(
        std::move(document), services(), [this](HXDocument& closed) { closedDocuments.push_back(closed.modelGUID()); });
    useTinySky(*controller);
    return controller;
  }
  static engine::RaytraceImpl& engineOf(HalvixController& controller) { return *controller.renderer().renderer(); }
};

// What the window holds after a start, for each kind of client.
struct Expected {
  float exposure, gamma;
  float physical, ambient, artificial, lem;  // the window's units
  float radius, diameter, eyeHeight;
};

void expectSettings(HalvixController& controller, const Expected& e) {
  HalvixRenderer& r = controller.renderer();
  EXPECT_EQ(r.exposure.get(), e.exposure);
  EXPECT_EQ(r.gamma.get(), e.gamma);
  EXPECT_EQ(r.physical.get(), e.physical);
  EXPECT_EQ(r.ambient.get(), e.ambient);
  EXPECT_EQ(r.artificial.get(), e.artificial);
  EXPECT_EQ(r.lem.get(), e.lem);
  EXPECT_EQ(r.pointLightRadius.get(), e.radius);
  EXPECT_EQ(r.physicalLightDiameter.get(), e.diameter);
  EXPECT_EQ(r.eyeHeight.get(), e.eyeHeight);
  EXPECT_EQ(r.renderer()->lightFactors().ambient, e.ambient * 50);
  EXPECT_EQ(r.renderer()->exposure(), e.exposure);
}

TEST_F(ControllerFixture, ClientWithoutStoredSettingsGetsTheWindowsDefaults) {
  StoreClient client(dir.path);
  auto controller = makeController(client.document());
  controller->showWindow();
  controller->prepareRendering(false);
  // The sample client answers "exposure" and "gamma" with -1 when nothing is stored.
  expectSettings(*controller, {1.0f, 1.8f, 10, 20, 10, 10, 0, 0, 70.0f});
  // Written back, in the engine's units.
  EXPECT_EQ(client.withStore([](auto& s) { return s.number("lightFactors.1", -1); }), 1000.0);
  EXPECT_TRUE(controller->isUserInteractionEnabled);
  EXPECT_TRUE(controller->hasPreparedRendering());
  controller->windowWillClose();
}

TEST_F(ControllerFixture, StoredSettingsComeBackIntoTheWindow) {
  StoreClient client(dir.path);
  client.withStore([](hostclient::SettingsStore& s) {
    s.setNumber("toneMap.0", 2.0);
    s.setNumber("toneMap.1", 2.2);
    const double factors[4] = {5, 1000, 7, 8};
    for (int i = 0; i < 4; ++i) s.setNumber("lightFactors." + std::to_string(i), factors[i]);
    s.setNumber("pointLightRadius.0", 4);
    s.setNumber("physicalLightDiameter.0", 0.25);
    s.setNumber("eyeHeight", 60);
    s.setNumber("backgroundType", 7);
    s.setNumber("backgroundSimulationType", 3);
    return 0;
  });
  auto controller = makeController(client.document());
  controller->showWindow();
  controller->prepareRendering(false);
  expectSettings(*controller, {2.0f, 2.2f, 5, 20, 7, 8, 4, 0.25f, 60});
  // A background type outside the known ones starts the clear simulated sky.
  EXPECT_EQ(engineOf(*controller).backgroundType(), engine::BackgroundType_SimulatedSky);
  EXPECT_EQ(engineOf(*controller).backgroundSimulationType(), engine::BackgroundSimulation_ClearSky);
  controller->windowWillClose();
}

TEST_F(ControllerFixture, RaisingOrVanishedClientFallsBackToTheDefaults) {
  ClientThread raising(dir.path, raisingClient);
  struct Case {
    const char* name;
    std::shared_ptr<HXDocument> document;
    Expected expected;
  };
  const Case cases[] = {
      // The document answers 1.0 for a failed exposure or gamma and 70 for the eye height.
      {"raising", std::make_shared<HXDocument>(raising.proxy(), "model"), {1.0f, 1.0f, 10, 20, 10, 10, 0, 0, 70.0f}},
      // Without a client every answer is 0: an exposure of 0 would render black.
      {"gone", std::make_shared<HXDocument>(nullptr, "model"), {1.0f, 1.8f, 10, 20, 10, 10, 0, 0, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = makeController(c.document);
    controller->showWindow();
    controller->prepareRendering(false);
    expectSettings(*controller, c.expected);
    controller->windowWillClose();
  }
}

TEST_F(ControllerFixture, StartWritesBackWhatTheClientDoesNotHoldOncePerSetting) {
  using Store = hostclient::SettingsStore;
  const auto storeAll = [](Store& s) {
    s.setNumbers({{"toneMap.0", 2.0}, {"toneMap.1", 2.2}, {"lightFactors.0", 5}, {"lightFactors.1", 1000},
                  {"lightFactors.2", 7}, {"lightFactors.3", 8}, {"pointLightRadius.0", 4},
                  {"physicalLightDiameter.0", 0.25}, {"eyeHeight", 60}});
  };
  struct Case {
    const char* name;
    std::function<void(Store&)> stored;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      // Everything the window takes is what the client holds: nothing to write.
      {"all stored", storeAll, {}},
      // The window's defaults, one record each (not four light-factor records, three of them
      // half-changed), the radius and diameter too although the window starts at their 0. The
      // eye height the client answers without a stored one is kept as it is.
      {"none stored",
       [](Store&) {},
       {"setToneMapParams:", "setLightFactors:", "setPointLightRadius:", "setPhysicalLightDiameter:"}},
      // Only the values the window had to correct go back.
      {"gamma and eye height unusable",
       [&](Store& s) {
         storeAll(s);
         s.setNumbers({{"toneMap.1", 0}, {"eyeHeight", -5}});
       },
       {"setToneMapParams:", "setEyeHeight:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreClient client(dir.path / c.name);
    client.withStore([&](Store& s) {
      c.stored(s);
      return 0;
    });
    auto controller = makeController(client.document());
    controller->showWindow();
    controller->prepareRendering(false);
    EXPECT_EQ(client.settingWrites(), c.writes);
    // Either way both sides end with the same settings, as the client answers them (floats).
    const HalvixRenderer& r = controller->renderer();
    client.withStore([&](Store& s) {
      const auto answer = [&](const char* key, double absent) { return static_cast<float>(s.number(key, absent)); };
      EXPECT_EQ(answer("toneMap.0", -1), r.exposure.get());
      EXPECT_EQ(answer("toneMap.1", -1), r.gamma.get());
      EXPECT_EQ(answer("lightFactors.0", -1), r.physical.get());
      EXPECT_EQ(answer("lightFactors.1", -1), r.ambient.get() * kAmbientScale);
      EXPECT_EQ(answer("lightFactors.2", -1), r.artificial.get());
      EXPECT_EQ(answer("lightFactors.3", -1), r.lem.get());
      EXPECT_EQ(answer("pointLightRadius.0", -1), r.pointLightRadius.get());
      EXPECT_EQ(answer("physicalLightDiameter.0", -1), r.physicalLightDiameter.get());
      EXPECT_EQ(answer("eyeHeight", 70), r.eyeHeight.get());  // 70: the client's answer without one
      return 0;
    });
    // Changes after the start are written at once, as ever.
    controller->renderer().physical = 3.0f;
    EXPECT_EQ(client.withStore([](Store& s) { return s.number("lightFactors.0", -1); }), 3.0);
    controller->windowWillClose();
  }
}

TEST_F(ControllerFixture, TerminationComesFromTheSettingsFile) {
  struct Case {
    long criteria, value;
    int32_t engineCriteria, engineValue;
  };
  // Criterion 5 is unknown: the engine keeps its own (samples, 30). A time or sample count
  // that is not positive (an older build's, or one edited by hand) is the default.
  const Case cases[] = {{0, 7, 0, 7}, {1, 12, 1, 12}, {2, 3, 2, 3}, {5, 9, 1, 30}, {0, 0, 0, 180}, {1, -4, 1, 30}};
  StoreClient client(dir.path);
  // A background image that does not exist: no sky to compute, so each start is quick.
  client.withStore([](hostclient::SettingsStore& s) {
    s.setNumber("backgroundType", 1);
    return 0;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criteria);
    writeSettings(c.criteria, c.value);
    auto controller = makeController(client.document());
    controller->showWindow();
    controller->prepareRendering(false);
    EXPECT_EQ(engineOf(*controller).terminationCriteria(), c.engineCriteria);
    EXPECT_EQ(engineOf(*controller).terminationValue(), c.engineValue);
    if (c.value <= 0) {
      EXPECT_TRUE(logged(std::string("Termination: Termination/") + (c.criteria == 0 ? "Time" : "Samples") +
                         " in the settings file is " + std::to_string(c.value) +
                         ", not a positive number; the default " + std::to_string(c.engineValue) + " is used."));
    }
    controller->windowWillClose();
  }
}

TEST_F(ControllerFixture, StartsOnceAndRendersFramesIntoTheWindow) {
  auto controller = makeController(std::make_shared<HXDocument>(nullptr, "model"));
  controller->prepareRendering(false);  // shows the window itself when the client did not ask
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(engineOf(*controller).imageWidth(), kViewSize.width);
  controller->prepareRendering(false);
  EXPECT_TRUE(logged("Ignored a second request to start rendering of \"model\"."));
  controller->prepareRendering(true);
  EXPECT_TRUE(logged("Ignored a request to resume rendering of \"model\" that no reload asked for."));

  ASSERT_TRUE(serveUntil([&] { return controller->statusMessage.get().rfind("Rendering finished.", 0) == 0; }));
  ASSERT_FALSE(windows[0]->images.empty());
  EXPECT_EQ(windows[0]->images.back().width, kViewSize.width);
  EXPECT_EQ(windows[0]->images.back().height, kViewSize.height);
  EXPECT_EQ(controller->progress.get(), 100.0);
  controller->windowWillClose();
}

TEST_F(ControllerFixture, ReloadPausesClearsTheModelAndResumes) {
  StoreClient client(dir.path);
  auto controller = makeController(client.document());
  engine::RaytraceImpl& engine = engineOf(*controller);
  const float color[3] = {1, 1, 1}, position[3] = {0, 0, 100};
  engine.AppendOmniLight(color, position);

  controller->reload();  // before the first start there is nothing to resume: refused
  EXPECT_EQ(client.reloads(), 0);

  controller->showWindow();
  controller->prepareRendering(false);
  controller->reload();
  EXPECT_TRUE(windows[0]->blocking);
  EXPECT_TRUE(engine.IsPausing());
  EXPECT_TRUE(engine.scene().lights.empty());
  EXPECT_EQ(client.reloads(), 1);
  EXPECT_EQ(controller->statusMessage.get(), "Reloading...");

  controller->prepareRendering(true);
  EXPECT_FALSE(windows[0]->blocking);
  EXPECT_FALSE(controller->isReloading());
  EXPECT_TRUE(serveUntil([&] { return controller->statusMessage.get().rfind("Rendering finished.", 0) == 0; }));
  controller->windowWillClose();
}

TEST_F(ControllerFixture, ReloadWithoutAClientLeavesTheWindowUsable) {
  auto controller = makeController(std::make_shared<HXDocument>(nullptr, "model"));
  controller->prepareRendering(false);
  controller->reload();
  EXPECT_FALSE(windows[0]->blocking);
  EXPECT_FALSE(controller->isReloading());
  controller->windowWillClose();
}

TEST_F(ControllerFixture, StatisticsSwitchFollowsTheDefaultsOnceRendering) {
  StoreClient client(dir.path);
  client.withStore([](hostclient::SettingsStore& s) {
    s.setNumber("backgroundType", 1);
    return 0;
  });
  auto controller = makeController(client.document());
  EXPECT_TRUE(controller->showStatistics);
  defaults->setBool("ShowStatistics", false);
  EXPECT_TRUE(controller->showStatistics) << "not before rendering was prepared";
  controller->prepareRendering(false);
  defaults->setBool("ShowStatistics", true);
  defaults->setBool("ShowStatistics", false);
  EXPECT_FALSE(controller->showStatistics);
  controller->windowWillClose();
}

TEST_F(ControllerFixture, DateTimeFollowsTheEngineInWholeMinutesAndSetsItBack) {
  auto controller = makeController(std::make_shared<HXDocument>(nullptr, "model"));
  engine::RaytraceImpl& engine = engineOf(*controller);
  engine.SetBackgroundSettings(0.0f, 48.1f, 11.6f, 2024, 6, 21, 10, 30, 42, 1.0f);
  controller->updateDateTime();
  EXPECT_EQ(controller->dateTime.get(), (ModelDateTime{2024, 6, 21, 10, 30, 0}));
  // The engine now holds the date the window shows: cut to the minute.
  EXPECT_DOUBLE_EQ(engine.GetJulianDay(), engine::ToJulianDay(2024, 6, 21, 10, 30, 0, 11.6f));

  controller->dateTime = ModelDateTime{2024, 12, 24, 18, 5, 0};
  EXPECT_DOUBLE_EQ(engine.GetJulianDay(), engine::ToJulianDay(2024, 12, 24, 18, 5, 0, 11.6f));
}

TEST_F(ControllerFixture, DateChangedByTheViewIsShownButNotSetBackOrEchoedToTheHost) {
  StoreClient client(dir.path);
  auto controller = makeController(client.document());
  controller->renderer().isCameraLinked = true;
  engine::RaytraceImpl& engine = engineOf(*controller);
  engine.SetBackgroundSettings(0.0f, 48.1f, 11.6f, 2024, 6, 21, 10, 30, 0, 1.0f);
  // A date drag moves the engine's day by less than a minute per step.
  const double dragged = engine::ToJulianDay(2024, 6, 21, 23, 59, 40, 11.6f);
  engine.SetJulianDay(dragged);
  controller->renderViewDidUpdateDateTime();
  EXPECT_EQ(controller->dateTime.get(), (ModelDateTime{2024, 6, 21, 23, 59, 0}));
  EXPECT_DOUBLE_EQ(engine.GetJulianDay(), dragged) << "the drag's seconds must survive, or a slow drag stalls";
  EXPECT_FALSE(client.lastDateTime().has_value()) << "the view reports its own changes to the host";
  EXPECT_FALSE(controller->renderer().shouldSkipNextFrame());

  // A date the user sets in the window still goes to the engine and the linked host.
  controller->dateTime = ModelDateTime{2024, 12, 24, 18, 5, 0};
  EXPECT_DOUBLE_EQ(engine.GetJulianDay(), engine::ToJulianDay(2024, 12, 24, 18, 5, 0, 11.6f));
  const auto told = client.lastDateTime();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(std::make_tuple(told->month, told->day, told->hour, told->min), std::make_tuple(12, 24, 18, 5));
}

TEST_F(ControllerFixture, AnimationHoldsNavigationAndItsEndTakesTheViewSizeAgain) {
  auto controller = makeController(std::make_shared<HXDocument>(nullptr, "model"));
  controller->showWindow();
  engine::RaytraceImpl& engine = engineOf(*controller);
  ASSERT_EQ(engine.imageWidth(), kViewSize.width);
  EXPECT_TRUE(controller->shouldUpdateOnResize);

  controller->willStartAnimation();
  EXPECT_FALSE(controller->shouldUpdateOnResize);
  // The window was resized while the animation held the engine's size.
  windows.back()->resize({20, 10});
  controller->didEndAnimation();
  EXPECT_TRUE(controller->shouldUpdateOnResize);
  EXPECT_EQ(std::make_pair(engine.imageWidth(), engine.imageHeight()), std::make_pair(20u, 10u));
}

TEST_F(ControllerFixture, CloseSequenceEndsRenderingThenTellsTheClientThenDropsTheDocument) {
  StoreClient client(dir.path);
  std::shared_ptr<HalvixController> controller;
  bool engineGoneAtDrop = false, clientToldAtDrop = false;
  controller = std::make_shared<HalvixController>(client.document(), services(), [&](HXDocument&) {
    engineGoneAtDrop = controller->renderer().renderer() == nullptr;
    clientToldAtDrop = client.appClosed();
    controller.reset();  // what the server object does: drop its reference
  });
  useTinySky(*controller);
  std::weak_ptr<HalvixController> weak = controller;
  controller->prepareRendering(false);
  ASSERT_TRUE(engineOf(*controller).renderThread().joinable());

  HalvixController* window = controller.get();
  window->windowWillClose();
  EXPECT_TRUE(engineGoneAtDrop);
  EXPECT_TRUE(clientToldAtDrop);
  EXPECT_TRUE(weak.expired()) << "the controller goes once the close handler has returned";
}

// Work served while an engine call of the window waits for the parameter lock closes the
// window (the capture script and the test hooks close windows from posted blocks): the call
// returns to its engine, renderer and controller, and the window closes after it. The sanitizer
// run sees a use after free here otherwise.
TEST_F(ControllerFixture, AWindowClosedWhileItsEngineCallWaitsForTheLockClosesAfterTheCall) {
  std::shared_ptr<HalvixController> owner = std::make_shared<HalvixController>(
      std::make_shared<HXDocument>(nullptr, "model"), services(), [&](HXDocument&) { owner.reset(); });
  std::weak_ptr<HalvixController> controller = owner;
  owner->showWindow();
  HalvixRenderer& renderer = owner->renderer();
  bool closeServed = false, closedAtOnce = true;
  {
    ParameterLockHeldUntilServed holder(loop);
    loop.post([&] {
      closeServed = true;
      if (auto window = controller.lock()) closedAtOnce = window->windowWillClose();
    });
    renderer.exposure = 2.0f;  // queued for the engine under the lock
  }
  ASSERT_TRUE(closeServed) << "the lock wait served nothing: the test no longer covers the race";
  EXPECT_FALSE(closedAtOnce);
  ASSERT_FALSE(controller.expired()) << "the window closed in the middle of its engine call";
  ASSERT_TRUE(renderer.renderer());
  EXPECT_EQ(renderer.renderer()->exposure(), 2.0f);
  EXPECT_TRUE(serveUntil([&] { return controller.expired(); })) << "the close was lost";
}

TEST_F(ControllerFixture, DamagedStoredDefaultsAreToldInTheFirstWindowUntilTheUserEndsAMovement) {
  const auto damaged = dir.path / "Damaged.plist";
  std::ofstream(damaged) << "not a property list at all";
  defaults = std::make_unique<platform::UserDefaults>(damaged);
  AppDelegate::registerDefaults(*defaults);
  const std::string told = "Saved preferences were unreadable";

  auto first = makeController(std::make_shared<HXDocument>(nullptr, "first"));
  first->showWindow();
  EXPECT_EQ(first->statusMessage.get().rfind(told, 0), 0u) << first->statusMessage.get();
  // The rendering's own texts follow it, and do not push it out.
  first->prepareRendering(false);
  first->showMessage("Rendering in progress: 1 samples.");
  EXPECT_EQ(first->statusMessage.get().rfind(told, 0), 0u) << first->statusMessage.get();
  EXPECT_NE(first->statusMessage.get().find("Rendering in progress: 1 samples."), std::string::npos);

  auto second = makeController(std::make_shared<HXDocument>(nullptr, "second"));
  second->showWindow();
  second->showMessage("Rendering in progress: 1 samples.");
  EXPECT_EQ(second->statusMessage.get(), "Rendering in progress: 1 samples.") << "told twice";

  // The render view reports moves of its own as well (one as the window starts rendering);
  // only the end of a movement of the user's counts.
  first->renderViewDidMoveCamera();
  EXPECT_EQ(first->statusMessage.get().rfind(told, 0), 0u) << first->statusMessage.get();
  first->renderViewDidEndCameraMovement();
  EXPECT_EQ(first->statusMessage.get(), "Rendering in progress: 1 samples.");
  first->windowWillClose();
  second->windowWillClose();
}

}  // namespace
}  // namespace apptest
