// Importing a camera path into the presets window: the panel's file types, the file read off
// the main thread, the reader's problems as alerts followed by the name sheet for what was
// read, too few keys, unreadable and wrongly named files, and playing what came in.
#include <fstream>

#include "PresetsTestSupport.h"
#include "app/OpenPanelFolders.h"
#include "platform/UserFolders.h"

namespace apptest {
namespace {

// Adds to the presets fixture three helpers: one writes a file into the temporary folder, one runs
// a single import until it completes, and one collects the texts of the alerts shown.
struct PathImport : PresetsFixture {
  std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto path = dir.path / name;
    // Binary mode writes the bytes unchanged, including the NUL of the "not text" case. The
    // temporary stream is closed at the end of this statement, so the file is complete before any
    // import reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Imports `file`; answers once the read has come back to the main loop.
  void import(const std::filesystem::path& file) {
    // The panel's answer is queued before importPath asks for a file.
    dialogs.answerOpenPanel(file);
    presets->importPath();
    // Pumps the main loop until the read comes back. ASSERT_TRUE fails the test if it never does,
    // but it returns only from this helper.
    ASSERT_TRUE(serveUntil([&] { return !presets->isImportingPath(); }));
  }
  std::vector<std::string> alertMessages() const {
    std::vector<std::string> out;
    for (const auto& alert : dialogs.alerts()) out.push_back(alert.message);
    return out;
  }
};

TEST_F(PathImport, AFileOfFourLinesBecomesANamedPathThatPlays) {
  open();
  placeCamera({0, 0, 0}, {1, 0, 0}, 0.9f);
  import(writeFile("walk.csv", "# eye, target\n\n0,0,60,100,0,60\n10,0,60,110,0,60\n"));
  ASSERT_EQ(dialogs.openPanels().size(), 1u);
  EXPECT_EQ(dialogs.openPanels()[0].title, "Choose a file to import");
  ASSERT_EQ(dialogs.openPanels()[0].allowedTypes.size(), 1u);
  EXPECT_EQ(dialogs.openPanels()[0].allowedTypes[0].extensions, std::vector<std::string>{"csv"});
  EXPECT_TRUE(dialogs.alerts().empty());

  // The comment line and the blank line are skipped. The two data lines, each an eye x,y,z
  // followed by a target x,y,z, give two keys.
  ASSERT_NE(view->sheet, nullptr);
  EXPECT_EQ(view->sheet->presetName(), "Path1");
  view->sheet->addPreset("Walk");
  ASSERT_EQ(names(), std::vector<std::string>{"Walk"});
  // Reads the record back from the host's store, not from the list in memory.
  const auto path = std::dynamic_pointer_cast<CameraAnimationPreset>(storedPreset(guids()[0]));
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->keyFrames.size(), 2u);
  EXPECT_EQ(path->keyFrames[1].time, 0.5);
  // The file carries no lens, so every key takes the 0.9 field of view of the camera placed before
  // the import.
  EXPECT_EQ(path->keyFrames[0].fov, 0.9f);
  EXPECT_FALSE(path->useTime);
  EXPECT_EQ(path->tag, -1);

  // Half way through, the camera is half way along.
  select({0});
  presets->activatePreset();
  // At 0.25 s of the 0.5 s between the keys, x goes 0 + 0.5 × 10 = 5. The step is only taken when
  // the finished frame below arrives.
  now += 0.25;
  presets->rendererDidRenderImage(RenderedImage{}, true);
  EXPECT_NEAR(cameraPosition().x(), 5.0f, 1e-3f);
}

TEST_F(PathImport, AProblemIsShownAndTheKeysReadBeforeItStillComeIn) {
  open();
  import(writeFile("part.csv", "0,0,0,1,0,0\n1,0,0,2,0,0\n1;2;3;4;5;6\n7,7,7,8,8,8\n"));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Invalid format at line 3."});
  ASSERT_NE(view->sheet, nullptr);
  view->sheet->addPreset("Part");
  const auto path = std::dynamic_pointer_cast<CameraAnimationPreset>(presets->presets().back());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->keyFrames.size(), 2u);
}

TEST_F(PathImport, TooFewKeysOrNoFileAddNothing) {
  open();
  struct Case {
    const char* what;
    std::filesystem::path file;
    std::vector<std::string> alerts;
  };
  // Every case that yields fewer than two keys ends with the key-count alert. The binary case
  // passes 13 bytes to std::string so the embedded NUL is kept.
  const Case cases[] = {
      {"one data line", writeFile("one.csv", "# only\n0,0,60,100,0,60\n"), {"Keyframe count must be at least 2."}},
      {"a bad first line", writeFile("bad.csv", "x,0,0,1,0,0\n"),
       {"Cannot read a position at line 1.", "Keyframe count must be at least 2."}},
      {"no such file", dir.path / "missing.csv", {"Keyframe count must be at least 2."}},
      {"not text", writeFile("binary.csv", std::string("0,0,0\0,1,0,0\n", 13)),
       {"The file is not a text file.", "Keyframe count must be at least 2."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Alerts pile up across the cases, so only the messages after `before` are compared.
    const size_t before = dialogs.alerts().size();
    // One OK answer is queued for each alert the case expects; the check after the loop shows that
    // no dialog was asked for beyond these.
    for (size_t k = 0; k < c.alerts.size(); ++k) dialogs.answerAlert(platform::AlertResponse::OK);
    import(c.file);
    const std::vector<std::string> all = alertMessages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.alerts);
    EXPECT_EQ(view->sheet, nullptr);
    EXPECT_EQ(presets->numberOfRows(), 0u);
  }
  EXPECT_EQ(dialogs.unexpectedCalls(), 0u);
}

TEST_F(PathImport, OnlyFilesEndingInLowerCaseCsvAreTaken) {
  open();
  // The folder itself is enabled, and the match on the extension is case-sensitive.
  EXPECT_TRUE(CameraPathPanelShouldEnable(dir.path));
  EXPECT_TRUE(CameraPathPanelShouldEnable(dir.path / "path.csv"));
  EXPECT_FALSE(CameraPathPanelShouldEnable(dir.path / "path.CSV"));
  EXPECT_FALSE(CameraPathPanelShouldEnable(dir.path / "path.txt"));
  dialogs.answerAlert(platform::AlertResponse::OK);
  dialogs.answerOpenPanel(writeFile("path.CSV", "0,0,0,1,0,0\n1,0,0,2,0,0\n"));
  // Rejecting the upper-case name happens inside importPath: no read is started, so there is
  // nothing to serve.
  presets->importPath();
  EXPECT_FALSE(presets->isImportingPath());
  ASSERT_EQ(dialogs.alerts().size(), 1u);
  EXPECT_EQ(view->sheet, nullptr);
}

TEST_F(PathImport, CancellingTheNameSheetDiscardsThePath) {
  open();
  import(writeFile("walk.csv", "0,0,0,1,0,0\n1,0,0,2,0,0\n"));
  ASSERT_NE(view->sheet, nullptr);
  view->sheet->cancel();
  EXPECT_EQ(presets->numberOfRows(), 0u);
  EXPECT_TRUE(storedOrder().empty());
}

TEST_F(PathImport, AWindowClosedWhileAFileIsReadGetsNothing) {
  open();
  std::string big;
  // 200000 lines make the read still be running when the controller is reset.
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",0,60," + std::to_string(i + 100) + ",0,60\n";
  dialogs.answerOpenPanel(writeFile("big.csv", big));
  presets->importPath();
  EXPECT_TRUE(presets->isImportingPath());
  controller.reset();  // waits for the reading thread; the result is dropped
  // Gives any queued completion the chance to run. No alert shows that the dropped window received
  // nothing.
  loop.servePending(0.1);
  EXPECT_TRUE(dialogs.alerts().empty());
}

TEST_F(PathImport, TheNextPanelStartsInTheFolderTheLastFileCameFrom) {
  open();
  std::filesystem::create_directory(dir.path / "walks");
  import(writeFile("walks/walk.csv", "0,0,0,1,0,0\n1,0,0,2,0,0\n"));
  view->sheet->cancel();
  // nullopt answers the second panel as cancelled; only the folder it started in is checked.
  dialogs.answerOpenPanel(std::nullopt);
  presets->importPath();
  ASSERT_EQ(dialogs.openPanels().size(), 2u);
  EXPECT_EQ(dialogs.openPanels()[1].directory, dir.path / "walks");
}

TEST(OpenPanelFoldersTest, StartsInTheLastFolderWhileItExistsElseAtHome) {
  TempDir home, trips;
  OpenPanelFolders folders(home.path);
  EXPECT_EQ(folders.startFolder(OpenPanelKind::CameraPath), home.path);

  std::filesystem::create_directory(trips.path / "old");
  // opened records the parent folder of the chosen file.
  folders.opened(OpenPanelKind::CameraPath, trips.path / "walk.csv");
  EXPECT_EQ(folders.startFolder(OpenPanelKind::CameraPath), trips.path);
  folders.opened(OpenPanelKind::CameraPath, trips.path / "old" / "walk.csv");
  EXPECT_EQ(folders.startFolder(OpenPanelKind::CameraPath), trips.path / "old");

  // Once the recorded folder is gone, startFolder returns the home folder instead.
  std::filesystem::remove(trips.path / "old");
  EXPECT_EQ(folders.startFolder(OpenPanelKind::CameraPath), home.path);
}

TEST(OpenPanelFoldersTest, HomeIsTheEnvironmentsElseThePasswordEntrys) {
  // HOME is a process-wide setting, so it is saved here and put back before the checks; if it was
  // unset at first it stays unset.
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(platform::userHomeFolder(), "/somewhere/else");
  // With HOME unset, the home folder has to come from the password entry, which must be non-empty
  // and differ from the value set above.
  unsetenv("HOME");
  const std::filesystem::path fromPasswd = platform::userHomeFolder();
  if (!saved.empty()) setenv("HOME", saved.c_str(), 1);
  EXPECT_FALSE(fromPasswd.empty());
  EXPECT_NE(fromPasswd, "/somewhere/else");
}

}  // namespace
}  // namespace apptest
