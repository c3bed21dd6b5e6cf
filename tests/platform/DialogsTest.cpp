/*
 * Tests the save-panel helpers and the scripted dialog double. withExtensionOf appends the chosen
 * type's first extension unless the name already ends in one of that type's extensions, compared
 * case-insensitively, and nameForChosenType swaps only extensions that belong to a type in the
 * choice. The ChooseFileToSave fixture queues answers on ScriptedDialogs, calls chooseFileToSave
 * with a resolver that adds ".png", then inspects the recorded panel requests and alerts. The
 * checked sequence is: show the panel, resolve the real path, confirm replacement only if that
 * path exists, and on decline show the panel again with the user's folder, name and accessory
 * selection.
 */
#include "platform/ScriptedDialogs.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

TEST(SavePanelPath, GetsTheChosenTypesExtensionUnlessItHasOne) {
  const FileType jpeg{"JPEG", {"jpg", "jpeg"}};
  EXPECT_EQ(withExtensionOf("/tmp/view", jpeg), "/tmp/view.jpg");
  EXPECT_EQ(withExtensionOf("/tmp/view.JPEG", jpeg), "/tmp/view.JPEG");
  // "png" is not one of JPEG's extensions, so it is kept and ".jpg" is appended after it.
  EXPECT_EQ(withExtensionOf("/tmp/view.png", jpeg), "/tmp/view.png.jpg");
  // A type with no extensions leaves the path unchanged.
  EXPECT_EQ(withExtensionOf("/tmp/view", FileType{"Any", {}}), "/tmp/view");
}

TEST(SavePanelPath, ATypeChoiceReplacesOnlyItsOwnTypesExtensions) {
  const FileType png{"PNG", {"png"}};
  // Index 0 selects PNG; only the extensions of the listed types may be swapped, so "v2" stays as
  // it is.
  const TypeChoice choice{0, {png, {"JPEG", {"jpg", "jpeg"}}}};
  const std::pair<const char*, const char*> cases[] = {
      {"view.jpg", "view.png"}, {"view.JPEG", "view.png"}, {"view.png", "view.png"}, {"view", "view"}, {"view.v2", "view.v2"}};
  // Unlike withExtensionOf, a bare "view" gets no extension here, and "view.png" is already right.
  for (const auto& [typed, shown] : cases) EXPECT_EQ(nameForChosenType(typed, choice, png), shown) << typed;
}

// The panel answers the name as typed; the file really written gets the type's extension, and
// that is the file whose replacement must be confirmed.
struct ChooseFileToSave : ::testing::Test {
  std::filesystem::path dir;
  ScriptedDialogs dialogs;
  const FileType png{"PNG", {"png"}};
  // One accessory popup starting at selection 0; the typed answers below select 1, so a later
  // panel showing 1 proves the user's choice was carried over.
  SavePanelRequest request{"Capture an image", {}, "Untitled", {png}, 0, {{"Size:", {"View", "Panorama"}, 0, ""}}};

  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/ostrel-dialogs-XXXXXX";
    dir = mkdtemp(pattern);
    // Typing "shot" resolves to this file, so choosing it must ask before replacing it.
    std::ofstream(dir / "shot.png") << "an earlier capture";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::optional<SavePanelResult> choose() {
    // The resolver decides which path is checked for existence: typed "shot" becomes "shot.png",
    // the file made in SetUp.
    return chooseFileToSave(dialogs, request, [&](const SavePanelResult& r) { return withExtensionOf(r.path, png); });
  }
  static SavePanelResult typed(const std::filesystem::path& path, size_t sizeChoice) {
    return {path, 0, {{"Size:", {"View", "Panorama"}, sizeChoice, ""}}};
  }
};

TEST_F(ChooseFileToSave, ANewFileIsTakenWithoutAsking) {
  dialogs.answerSavePanel(typed(dir / "new", 1));
  const auto chosen = choose();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, dir / "new.png");
  // The result carries the selection the panel answered with, 1, not the request's 0.
  EXPECT_EQ(chosen->accessory.at(0).selected, 1u);
  EXPECT_TRUE(dialogs.alerts().empty());
}

TEST_F(ChooseFileToSave, ReplacingTheFileReallyWrittenIsAskedAbout) {
  dialogs.answerSavePanel(typed(dir / "shot", 1));
  dialogs.answerAlert(AlertResponse::OK);
  const auto chosen = choose();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, dir / "shot.png");
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  // The alert names the resolved file, not the name as typed.
  EXPECT_EQ(dialogs.alerts()[0].message, "\u201Cshot.png\u201D already exists. Do you want to replace it?");
  EXPECT_EQ(dialogs.alerts()[0].buttons, AlertButtons::OKCancel);
}

TEST_F(ChooseFileToSave, DecliningShowsThePanelAgainWhereTheUserLeftIt) {
  dialogs.answerSavePanel(typed(dir / "shot", 1));
  dialogs.answerAlert(AlertResponse::Cancel);
  // The second panel is cancelled, so the whole choice returns nothing after the decline.
  dialogs.answerSavePanel(std::nullopt);
  EXPECT_FALSE(choose());
  ASSERT_EQ(dialogs.savePanels().size(), 2u);
  const SavePanelRequest& again = dialogs.savePanels()[1];
  EXPECT_EQ(again.directory, dir);
  EXPECT_EQ(again.proposedName, "shot");
  EXPECT_EQ(again.accessory.at(0).selected, 1u);
  // All three queued answers were used: panel, alert, panel.
  EXPECT_EQ(dialogs.unusedAnswers(), 0u);
}

TEST_F(ChooseFileToSave, DecliningShowsThePanelAgainWithTheTypeItsTypeChoiceLeft) {
  const FileType bmp{"BMP", {"bmp"}};
  request.accessory = {{"Format:", {"PNG", "BMP"}, 0, ""}};
  request.typeChoice = TypeChoice{0, {png, bmp}};
  std::ofstream(dir / "shot.bmp") << "an earlier capture";
  // The user switches Format to BMP; this call's resolver adds ".bmp", which hits the existing
  // shot.bmp.
  dialogs.answerSavePanel(SavePanelResult{dir / "shot", 0, {{"Format:", {"PNG", "BMP"}, 1, ""}}});
  dialogs.answerAlert(AlertResponse::Cancel);
  dialogs.answerSavePanel(std::nullopt);
  EXPECT_FALSE(chooseFileToSave(dialogs, request, [&](const SavePanelResult& r) { return withExtensionOf(r.path, bmp); }));
  ASSERT_EQ(dialogs.savePanels().size(), 2u);
  const SavePanelRequest& again = dialogs.savePanels()[1];
  EXPECT_EQ(again.accessory.at(0).selected, 1u);
  // The panel shown again allows only the type the Format popup picked, index 1 of {png, bmp}.
  ASSERT_EQ(again.allowedTypes.size(), 1u);
  EXPECT_EQ(again.allowedTypes[0].title, "BMP");
}

TEST(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasAsked) {
  ScriptedDialogs dialogs;
  dialogs.answerAlert(AlertResponse::OK);
  dialogs.answerSavePanel(SavePanelResult{"/tmp/a.png", 0});
  EXPECT_EQ(dialogs.runAlert({"OstrelQen", "Overwrite?", AlertButtons::OKCancel}), AlertResponse::OK);
  auto saved = dialogs.runSavePanel({"Capture an image", {}, "Untitled", {{"PNG", {"png"}}}, 0});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->path, "/tmp/a.png");
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(dialogs.alerts()[0].informativeText, "Overwrite?");
  EXPECT_EQ(dialogs.savePanels()[0].proposedName, "Untitled");
  EXPECT_EQ(dialogs.unexpectedCalls(), 0u);
  EXPECT_EQ(dialogs.unusedAnswers(), 0u);
}

TEST(ScriptedDialogs, AnUnscriptedCallIsCountedAndCancelled) {
  ScriptedDialogs dialogs;
  // With nothing queued, each call counts as unexpected and gets the cancelling answer: Cancel for
  // an alert, no result for an open panel.
  EXPECT_EQ(dialogs.runAlert({"OstrelQen", "Delete?", AlertButtons::OKCancel}), AlertResponse::Cancel);
  EXPECT_FALSE(dialogs.runOpenPanel({"Import", {}, {}}));
  EXPECT_EQ(dialogs.unexpectedCalls(), 2u);
}

TEST(SystemLog, FormsMessagesAndPassesPercentSignsThrough) {
  std::vector<std::string> lines;
  // setSystemLogSink returns the sink it replaced, so it can be put back after the check.
  auto previous = setSystemLogSink([&](const std::string& line) { lines.push_back(line); });
  systemLogf("Unsupported file format: %s (%d)", "tga", 3);
  // The text goes out as is; read as a format, "% d" in it would be taken as a conversion.
  systemLog("100% done");
  setSystemLogSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"Unsupported file format: tga (3)", "100% done"}));
}

}  // namespace
}  // namespace platform
