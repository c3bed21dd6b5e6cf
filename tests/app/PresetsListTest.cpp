// The presets window's list: which buttons each selection enables, moving, deleting and
// renaming with the host's store in step after every change, loading a store with damaged,
// missing and repeated records, and refusing edits while the host is not connected.
#include "PresetsTestSupport.h"

namespace apptest {
namespace {

using List = PresetsFixture;

std::shared_ptr<Preset> importedView(const std::string& name) {
  auto view = makeView(name);
  view->isOwn = false;
  return view;
}

TEST(SelectionShape, ContiguousMeansEachRowFollowsTheOneBefore) {
  EXPECT_TRUE(isSelectionContiguous({}));
  EXPECT_TRUE(isSelectionContiguous({4}));
  EXPECT_TRUE(isSelectionContiguous({1, 2, 3}));
  EXPECT_FALSE(isSelectionContiguous({1, 3}));
  EXPECT_FALSE(isSelectionContiguous({2, 2}));
}

TEST_F(List, EachSelectionEnablesTheButtonsItsRulesAllow) {
  // Rows: own view, imported view, recorded path, key-frame animation, tour.
  const std::vector<ViewPreset> views = {*makeView("a"), *makeView("b", {100, 0, 60})};
  storePresets({makeView("V"), importedView("I"), makePath("P", {{0, 0, 0}, {1, 0, 0}}),
                std::make_shared<CameraKeyAnimationPreset>(views, 200.0f, "K", false, 0, 0, 0, 0, -1, 1, 1),
                std::make_shared<TourAnimationPreset>(views, "T", false, 0, 0, 0, 0, -1, 1, 1, 2, 2)});
  open();
  ASSERT_EQ(names(), (std::vector<std::string>{"V", "I", "P", "K", "T"}));

  struct Case {
    std::vector<size_t> rows;
    // add view, key frames, tour, movie, up, down, delete, explode, update
    PresetButtonStates expected;
  };
  const Case cases[] = {
      {{}, {true, false, false, false, false, false, false, false, false}},
      {{0}, {true, false, false, false, false, true, true, false, true}},
      {{1}, {true, false, false, false, true, true, false, false, false}},  // imported: no delete, no update
      {{2}, {true, false, false, true, true, true, true, false, false}},    // a path: movie, no explode
      {{3}, {true, false, false, true, true, true, true, true, false}},
      {{4}, {true, false, false, true, true, false, true, true, false}},  // last row: no move down
      {{0, 1}, {true, true, true, false, false, true, false, false, false}},
      {{2, 3, 4}, {true, true, true, false, true, false, true, false, false}},
      {{1, 3}, {true, true, true, false, false, false, false, false, false}},  // a gap: no moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rows));
    select(c.rows);
    EXPECT_EQ(presets->buttonStates.get(), c.expected);
  }
  // Recording disables adding a view.
  select({});
  presets->recordCameraMovement();
  EXPECT_FALSE(presets->buttonStates.get().addPresetView);
}

TEST_F(List, MovesKeepTheBlockSelectedAndStoreTheOrder) {
  storePresets({makeView("A"), makeView("B"), makeView("C"), makeView("D"), makeView("E")});
  open();
  select({1, 2});
  presets->moveItemUp();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A", "D", "E"}));
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(view->selected, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(storedOrder(), guids());

  // From the first row there is nowhere to go: nothing changes, however the action is sent.
  presets->moveItemUp();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A", "D", "E"}));

  select({1, 2});
  presets->moveItemDown();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{2, 3}));
  EXPECT_EQ(storedOrder(), guids());

  select({0, 2});
  presets->moveItemDown();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
}

TEST_F(List, DeletingRemovesTheRecordsAndStoresTheRemainingOrder) {
  storePresets({makeView("A"), makeView("B"), makeView("C"), makeView("D"), makeView("E")});
  open();
  const std::vector<std::string> before = guids();
  select({1, 3});
  presets->deleteItem();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "E"}));
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{before[0], before[2], before[4]}));
  EXPECT_FALSE(storedBuffer(before[1]).has_value());
  EXPECT_FALSE(storedBuffer(before[3]).has_value());
  EXPECT_TRUE(storedBuffer(before[2]).has_value());
  EXPECT_TRUE(presets->selection().rows.empty());

  // The Delete key beeps where deleting is not allowed.
  presets->deleteBackward();
  EXPECT_EQ(view->beeps, 1);
  EXPECT_EQ(names().size(), 3u);
  select({0});
  presets->deleteBackward();
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "E"}));
}

TEST_F(List, ImportedPresetsCannotBeDeleted) {
  storePresets({makeView("A"), importedView("I")});
  open();
  select({0, 1});
  presets->deleteItem();
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(List, UnreadableRecordsAreSkippedButKeepTheirPlaceInTheStoredOrder) {
  auto a = makeView("A"), b = makeView("B"), c = makeView("C");
  storePresets({a, b, c});
  const std::string ga = Utf8Of(a->guid), gb = Utf8Of(b->guid), gc = Utf8Of(c->guid);
  // Between A and B: a record cut short, one of an unknown type, a GUID without a record and
  // an empty buffer.
  std::vector<uint8_t> cut = WritePresetRecord(*makeView("cut"));
  cut.resize(cut.size() / 2);
  const std::vector<uint8_t> unknownType = {4, 0, 0, 0, 1, 2, 3};
  storeBuffer("CUT", cut);
  storeBuffer("TYPE4", unknownType);
  storeBuffer("EMPTY", {});
  storeOrder({ga, "CUT", "TYPE4", "MISSING", "EMPTY", gb, gc});
  open();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(logged("Presets: skipped the record TYPE4: record has the unknown type code 4."));

  // Loading wrote nothing; the next order write keeps each unreadable GUID where it was.
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{ga, "CUT", "TYPE4", "MISSING", "EMPTY", gb, gc}));
  select({2});
  presets->moveItemUp();  // C above B
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{ga, "CUT", "TYPE4", "MISSING", "EMPTY", gc, gb}));
  select({0});
  presets->deleteItem();  // A
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"CUT", "TYPE4", "MISSING", "EMPTY", gc, gb}));
  // Their buffers were never rewritten.
  EXPECT_EQ(storedBuffer("CUT"), cut);
  EXPECT_EQ(storedBuffer("TYPE4"), unknownType);
}

TEST_F(List, ABufferNameIsTheIdentifierThatCountsAndRepeatsLoadOnce) {
  auto a = makeView("A"), b = makeView("B");
  storePresets({a, b});
  // B's bytes stored again under another name: a copy of a record the host made by hand.
  const std::string copied = "0000000A-0000-0000-0000-00000000000B";
  storeBuffer(copied, WritePresetRecord(*b));
  const std::string ga = Utf8Of(a->guid), gb = Utf8Of(b->guid);
  storeOrder({ga, gb, ga, copied});
  open();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_EQ(guids(), (std::vector<std::string>{ga, gb, copied}));
  EXPECT_TRUE(logged("Presets: the model's order lists " + ga + " more than once; it is shown once."));

  // Renaming the copy rewrites its own record, not B's.
  presets->setNameAt(2, "B copy");
  EXPECT_EQ(Utf8Of(storedPreset(copied)->name), "B copy");
  EXPECT_EQ(Utf8Of(storedPreset(copied)->guid), copied);
  EXPECT_EQ(Utf8Of(storedPreset(gb)->name), "B");
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{ga, gb, copied}));
}

TEST_F(List, RenamingStoresUnicodeNamesAndIgnoresEmptyOnes) {
  storePresets({makeView("A"), makeView("B")});
  open();
  const std::string guid = guids()[0];
  presets->setNameAt(0, "");
  EXPECT_EQ(names()[0], "A");
  presets->setNameAt(0, "Blick über den Hof \xF0\x9F\x8C\x85");
  presets->setNameAt(1, "Blick über den Hof \xF0\x9F\x8C\x85");  // duplicates are accepted here
  EXPECT_EQ(Utf8Of(storedPreset(guid)->name), "Blick über den Hof \xF0\x9F\x8C\x85");
  EXPECT_EQ(names()[1], names()[0]);
}

TEST_F(List, WithoutTheHostEditsAreRefusedWithAnAlertButPlayingWorks) {
  open(std::make_shared<HXDocument>(nullptr, "gone"));
  EXPECT_EQ(presets->numberOfRows(), 0u);
  EXPECT_FALSE(presets->isHostConnected());
  dialogs.answerAlert(platform::AlertResponse::OK);
  presets->addPresetView();
  EXPECT_EQ(view->sheet, nullptr);
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].message, "The modelling program is not connected.");
  EXPECT_EQ(dialogs.unexpectedCalls(), 0u);
}

TEST_F(List, TheHostGoingAwayWhileASheetIsOpenAddsNothing) {
  open();
  presets->addPresetView();
  ASSERT_NE(view->sheet, nullptr);
  controller->renderer().document().connectionDidDie();
  dialogs.answerAlert(platform::AlertResponse::OK);
  EXPECT_TRUE(view->sheet->addPreset("View1"));
  EXPECT_EQ(presets->numberOfRows(), 0u);
  EXPECT_EQ(dialogs.alerts().size(), 1u);
}

TEST_F(List, TheWindowShowsAndHidesAndSaysSo) {
  open();
  EXPECT_FALSE(presets->isVisible);
  controller->togglePresetPanel();
  EXPECT_TRUE(presets->isVisible);
  EXPECT_TRUE(view->shown);
  controller->togglePresetPanel();
  EXPECT_FALSE(presets->isVisible);
  EXPECT_FALSE(view->shown);
}

}  // namespace
}  // namespace apptest
