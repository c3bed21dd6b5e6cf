// Making presets: default names, the name sheet's refusal of names in use, where a new view
// goes, key-frame animations and tours through the selected views, explode and update, the
// host's saved views, path recording, and the creation and movie settings' fallbacks.
#include "PresetsTestSupport.h"
#include "app/DefaultKeys.h"
#include "app/presets/MovieSettings.h"
#include "app/presets/PresetNames.h"
#include "engine/DateHelpers.h"

namespace apptest {
namespace {

using Creation = PresetsFixture;

// Returns the first number from 1 whose name is not taken. The second argument picks the form:
// "View2", or a bare "Front" followed by "Front (n)". The search stops at 9999, so with every name
// taken it returns nullopt.
TEST(PresetNames, TheFirstFreeNumberInEitherForm) {
  EXPECT_EQ(generateNameWithPrefix("View", false, {"View1", "View3"}), "View2");
  EXPECT_EQ(generateNameWithPrefix("View", false, {"view1", "View 1"}), "View1");  // exact comparison
  EXPECT_EQ(generateNameWithPrefix("Front", true, {"Front", "Front (1)"}), "Front (2)");
  std::set<std::string> all;
  for (int n = 1; n <= 9999; ++n) all.insert("View" + std::to_string(n));
  EXPECT_EQ(generateNameWithPrefix("View", false, all), std::nullopt);
  all.erase("View9999");
  EXPECT_EQ(generateNameWithPrefix("View", false, all), "View9999");
}

TEST_F(Creation, ANewViewTakesTheCameraAndGoesAfterTheSelectedRow) {
  // View1 and View3 are taken, so the sheet offers View2.
  storePresets({makeView("View1"), makeView("View3"), makeView("C"), makeView("D"), makeView("E")});
  open();
  placeCamera({10, 20, 30}, {0, 1, 0}, 0.6f);
  // Row 2 is C, so the new view is inserted at row 3 and selected there.
  select({2});
  presets->addPresetView();
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(view->sheet->presetName(), "View2");
  EXPECT_EQ(view->sheet->activeSheet(), HalvixCreatePresetController::Sheet::Plain);

  // A name in use keeps the sheet open with an alert.
  dialogs.answerAlert(platform::AlertResponse::OK);
  EXPECT_FALSE(view->sheet->addPreset("View3"));
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(dialogs.alerts().back().message, "Specified name already exists.");
  EXPECT_TRUE(view->sheet->addPreset("View2"));
  EXPECT_EQ(view->sheet, nullptr);

  EXPECT_EQ(names(), (std::vector<std::string>{"View1", "View3", "C", "View2", "D", "E"}));
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{3}));
  const auto stored = std::dynamic_pointer_cast<ViewPreset>(storedPreset(guids()[3]));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->position, Eigen::Vector3f(10, 20, 30));
  EXPECT_FLOAT_EQ(stored->fov, 0.6f);
  // The cross product with (0,1,0) is near zero only when the stored direction is parallel to the
  // camera's direction.
  EXPECT_LT(engine::CalcDirection(stored->orientation).cross(Eigen::Vector3f(0, 1, 0)).norm(), 1e-5f);
  EXPECT_EQ(stored->eyeHeight, 70.0f);
  EXPECT_TRUE(stored->isOwn);
  EXPECT_EQ(storedOrder(), guids());

  // Without a selection it is appended; an empty name is accepted.
  select({});
  presets->addPresetView();
  ASSERT_NE(view->sheet, nullptr);
  view->sheet->addPreset("");
  EXPECT_EQ(names().back(), "");
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{6}));

  // Cancelling adds nothing.
  presets->addPresetView();
  view->sheet->cancel();
  EXPECT_EQ(names().size(), 7u);
  EXPECT_EQ(presets->createPresetController(), nullptr);
}

TEST_F(Creation, NoFreeNameMeansNoSheet) {
  // A host that keeps the records in memory: quick to fill with every name there is.
  std::vector<std::string> order;
  std::map<std::string, std::vector<uint8_t>> buffers;
  // 9999 views take every name the generator could offer.
  for (int n = 1; n <= 9999; ++n) {
    const auto view = makeView("View" + std::to_string(n));
    order.push_back(Utf8Of(view->guid));
    buffers["preset_" + order.back()] = WritePresetRecord(*view);
  }
  std::filesystem::create_directory(dir.path / "memory");
  // The in-memory host answers only presetOrder and loadBufferWithName:, looking up each buffer as
  // "preset_" plus the GUID. The lambdas hold their own copies of the data.
  ClientThread memory(dir.path / "memory", [&] {
    auto object = std::make_shared<hostlink::ExportedObject>(hostlink::HXClientProtocol());
    object->on("presetOrder", [order](hostlink::Invocation&) -> hostlink::Value { return order; });
    object->on("loadBufferWithName:", [buffers](hostlink::Invocation& call) -> hostlink::Value {
      return hostlink::Bytes::owning(std::vector<uint8_t>(buffers.at(call.stringOrEmpty(0))));
    });
    return object;
  });
  open(std::make_shared<HXDocument>(memory.proxy(), "model"));
  ASSERT_EQ(presets->numberOfRows(), 9999u);
  dialogs.answerAlert(platform::AlertResponse::OK);
  presets->addPresetView();
  EXPECT_EQ(view->sheet, nullptr);
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].message, "Couldn't generate name for preset");
  // Releases the controller while the in-memory host still exists; `memory` is destroyed at the
  // end of this body, before the fixture's teardown.
  controller.reset();
}

TEST_F(Creation, KeyFrameAnimationsAndToursUseOnlyTheSelectedViewsWithCamera) {
  auto noCamera = makeView("Blank");
  noCamera->noCamera = true;
  storePresets({makeView("A", {0, 0, 60}), makePath("P", {{0, 0, 0}, {1, 0, 0}}), makeView("B", {600, 0, 60}),
                noCamera});
  open();

  // One view with camera and one without: the alert names the one without.
  select({0, 3});
  dialogs.answerAlert(platform::AlertResponse::OK);
  presets->addTourAnimation();
  EXPECT_EQ(view->sheet, nullptr);
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].message, "Please select multiple View Presets.");
  // The informative text lists each selected view that has no camera.
  EXPECT_EQ(dialogs.alerts()[0].informativeText, "Some View Presets might not have camera settings.\n  -> Blank");

  // The recorded path P is left out, so the tour is built from A and B only.
  select({0, 1, 2});
  presets->addTourAnimation();
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(view->sheet->presetName(), "Path1");
  view->sheet->addPreset("Tour");
  const auto tour = std::dynamic_pointer_cast<TourAnimationPreset>(presets->presets().back());
  ASSERT_NE(tour, nullptr);
  ASSERT_EQ(tour->views.size(), 2u);
  EXPECT_EQ(Utf8Of(tour->views[1].name), "B");
  // Stays 1 and 1, transition 2: keys at 0, 1, 3, 4.
  ASSERT_EQ(tour->keyFrames.size(), 4u);
  EXPECT_DOUBLE_EQ(tour->keyFrames[3].time, 4.0);
  // The tour is appended at row 4 and selected.
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{4}));
  EXPECT_NE(storedPreset(guids()[4]), nullptr);

  // The speed typed on the sheet is stored and used: 600 units at 50 a second take 12 s.
  select({0, 2});
  presets->addKeyframeAnimation();
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(view->sheet->activeSheet(), HalvixCreatePresetController::Sheet::CameraSpeed);
  // 200 is the speed fallback checked at the end of this file.
  EXPECT_EQ(view->sheet->cameraSpeed(), 200.0);
  // A speed of zero is refused.
  EXPECT_FALSE(view->sheet->setCameraSpeed(0.0));
  EXPECT_TRUE(view->sheet->setCameraSpeed(50.0));
  view->sheet->addPreset("Glide");
  EXPECT_EQ(defaults->doubleForKey("PresetCreation_CameraSpeed"), 50.0);
  const auto glide = std::dynamic_pointer_cast<CameraKeyAnimationPreset>(presets->presets().back());
  ASSERT_NE(glide, nullptr);
  ASSERT_EQ(glide->keyFrames.size(), 4u);
  // Keys follow the tour's pattern: 0, a 1 s stay, then 600/50 = 12 s of travel, so key 2 lands at
  // 1 + 12 = 13.
  EXPECT_DOUBLE_EQ(glide->keyFrames[2].time, 13.0);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "P", "B", "Blank", "Tour", "Glide"}));
}

TEST_F(Creation, ExplodeStoresEachViewUnderAFreshIdentifierAndDropsThePath) {
  auto a = makeView("A", {0, 0, 60}), b = makeView("B", {100, 0, 60}), c = makeView("C", {100, 100, 60});
  auto tour = std::make_shared<TourAnimationPreset>(std::vector<ViewPreset>{*a, *b, *c}, "T", false, 0, 0, 0, 0, -1,
                                                    1, 1, 2, 2);
  storePresets({a, tour, makeView("Z")});
  open();
  const std::string tourGuid = guids()[1];
  select({1});
  presets->explode();
  // T is replaced in place by its three views, A, B and C, so the name A appears twice.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "A", "B", "C", "Z"}));
  const std::vector<std::string> now = guids();
  // Each view taken out of the tour gets a new GUID, so the copy of A does not share a record with
  // the original A.
  EXPECT_EQ(std::set<std::string>(now.begin(), now.end()).size(), 5u) << "every preset has its own record";
  EXPECT_EQ(storedOrder(), now);
  EXPECT_FALSE(storedBuffer(tourGuid).has_value());
  for (size_t row = 1; row <= 3; ++row) {
    const auto stored = std::dynamic_pointer_cast<ViewPreset>(storedPreset(now[row]));
    ASSERT_NE(stored, nullptr) << row;
    EXPECT_TRUE(stored->isOwn);
  }
  EXPECT_EQ(std::dynamic_pointer_cast<ViewPreset>(storedPreset(now[3]))->position, Eigen::Vector3f(100, 100, 60));
  // The exploded rows become the selection.
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{1, 2, 3}));
}

TEST_F(Creation, UpdateRewritesTheViewInPlaceWithTheCurrentCamera) {
  auto a = makeView("A");
  a->extraText = "from elsewhere";
  a->useTime = true;
  a->julianDay = 2460000.5;
  storePresets({a});
  open();
  placeCamera({5, 6, 7}, {1, 0, 0}, 1.1f);
  select({0});
  // Position and field of view come from the camera. The name, the time setting and the date are
  // kept, and the extra text is cleared.
  presets->updateView();
  const auto stored = std::dynamic_pointer_cast<ViewPreset>(storedPreset(Utf8Of(a->guid)));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->position, Eigen::Vector3f(5, 6, 7));
  EXPECT_FLOAT_EQ(stored->fov, 1.1f);
  EXPECT_EQ(Utf8Of(stored->name), "A");
  EXPECT_TRUE(stored->useTime);
  EXPECT_EQ(stored->julianDay, 2460000.5);
  EXPECT_TRUE(stored->extraText.empty());
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{Utf8Of(a->guid)}));
}

TEST_F(Creation, TheHostsSavedViewsComeInWithFreeNames) {
  HXScene front;
  front.name = "Front";
  front.eye = {1, 2, 3};
  front.direction = {0, 1, 0};
  front.up = {0, 0, 1};
  front.fovY = 0.7f;
  front.useTime = true;
  front.year = 2024, front.month = 6, front.day = 21, front.hour = 12;
  front.latitude = 47.5f;
  front.longitude = 8.5f;
  client->withStore([&](hostclient::SettingsStore& s) {
    // Two identical scenes named Front: with "Front" already in the list, they become "Front (1)"
    // and "Front (2)".
    s.setScenes({front, front});
    return 0;
  });
  storePresets({makeView("Front")});
  open();
  presets->importScenes();
  EXPECT_EQ(names(), (std::vector<std::string>{"Front", "Front (1)", "Front (2)"}));
  const auto stored = std::dynamic_pointer_cast<ViewPreset>(storedPreset(guids()[2]));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->position, Eigen::Vector3f(1, 2, 3));
  EXPECT_TRUE(stored->useTime);
  // The date is converted with the scene's longitude of 8.5.
  EXPECT_EQ(stored->julianDay, engine::ToJulianDay(2024, 6, 21, 12, 0, 0, 8.5f));
  EXPECT_EQ(stored->latitude, 47.5);
  EXPECT_EQ(storedOrder(), guids());
}

TEST_F(Creation, AHostWithoutSavedViewsSaysSo) {
  storePresets({makeView("Front")});
  open();
  presets->importScenes();
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].message, "The model has no saved views.");
  EXPECT_EQ(names(), (std::vector<std::string>{"Front"}));
}

TEST_F(Creation, RecordingKeepsOnlyRealMovesAndNamesThePathAfterwards) {
  open();
  placeCamera({0, 0, 60}, {1, 0, 0});
  presets->recordCameraMovement();
  ASSERT_TRUE(presets->isRecordingPath);
  now += 0.5;
  // Time goes on but the camera has not moved, so no key is added.
  presets->didMoveCamera();  // a tick without a move
  placeCamera({10, 0, 60}, {1, 0, 0});
  now += 0.5;
  presets->didMoveCamera();
  placeCamera({10, 0, 60}, {0, 1, 0});  // a turn alone is a move too
  now += 1.0;
  presets->didMoveCamera();

  // The second toggle stops recording and opens the sheet that asks whether to record the time.
  presets->recordCameraMovement();
  EXPECT_FALSE(presets->isRecordingPath);
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(view->sheet->activeSheet(), HalvixCreatePresetController::Sheet::RecordTime);
  view->sheet->setRecordTime(false);
  view->sheet->addPreset("Walk");
  const auto path = std::dynamic_pointer_cast<CameraAnimationPreset>(presets->presets().back());
  ASSERT_NE(path, nullptr);
  // The keys are the start, the move at 0.5 + 0.5 = 1.0 s and the turn at 2.0 s; the tick without
  // a move left no key.
  ASSERT_EQ(path->keyFrames.size(), 3u);
  EXPECT_DOUBLE_EQ(path->keyFrames[1].time, 1.0);
  EXPECT_DOUBLE_EQ(path->keyFrames[2].time, 2.0);
  EXPECT_EQ(path->keyFrames[1].position, Eigen::Vector3f(10, 0, 60));
  EXPECT_EQ(path->keyFrames[2].tag, -1);
  EXPECT_FALSE(path->useTime);
  EXPECT_NE(storedPreset(Utf8Of(path->guid)), nullptr);

  // A recording whose sheet is cancelled is discarded.
  presets->recordCameraMovement();
  // Starting and stopping with no move still opens the naming sheet.
  presets->recordCameraMovement();
  ASSERT_NE(view->sheet, nullptr);
  view->sheet->cancel();
  EXPECT_EQ(names(), (std::vector<std::string>{"Walk"}));
}

TEST_F(Creation, FallbacksOfTheCreationAndMovieSettings) {
  // Each key returns its fallback while nothing is stored; the last check shows that reading a
  // fallback does not store it.
  EXPECT_TRUE(defaults->boolForKey("PresetCreation_RecordTime"));
  EXPECT_EQ(defaults->integerForKey("PresetCreation_CameraSpeed"), 200);
  EXPECT_EQ(defaults->stringForKey(HalvixDefaultKey_MovieType), movieTypes()[1].uti);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_MovieWidth), 320);
  EXPECT_EQ(defaults->integerForKey(HalvixDefaultKey_MovieBitRate), 1500);
  EXPECT_EQ(defaults->doubleForKey(HalvixDefaultKey_MovieCameraSpeed), 1.0);
  EXPECT_TRUE(defaults->boolForKey(HalvixDefaultKey_MovieShouldPreview));
  EXPECT_EQ(defaults->stringForKey(HalvixDefaultKey_MovieAntialias), antialiasModes()[0].value);
  EXPECT_EQ(movieTypes()[2].title, "Quicktime (.mov, H.264)");
  EXPECT_FALSE(defaults->isStored(HalvixDefaultKey_MovieType));
}

}  // namespace
}  // namespace apptest
