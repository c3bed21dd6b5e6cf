#include "platform/ScriptedDialogs.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SavePanelPath, GetsTheChosenTypesExtensionUnlessItHasOne) {
  const FileType jpeg{"JPEG", {"jpg", "jpeg"}};
  EXPECT_EQ(withExtensionOf("/tmp/view", jpeg), "/tmp/view.jpg");
  EXPECT_EQ(withExtensionOf("/tmp/view.JPEG", jpeg), "/tmp/view.JPEG");
  EXPECT_EQ(withExtensionOf("/tmp/view.png", jpeg), "/tmp/view.png.jpg");
  EXPECT_EQ(withExtensionOf("/tmp/view", FileType{"Any", {}}), "/tmp/view");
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
  EXPECT_EQ(dialogs.runAlert({"OstrelQen", "Delete?", AlertButtons::OKCancel}), AlertResponse::Cancel);
  EXPECT_FALSE(dialogs.runOpenPanel({"Import", {}, {}}));
  EXPECT_EQ(dialogs.unexpectedCalls(), 2u);
}

TEST(SystemLog, FormsMessagesAndPassesPercentSignsThrough) {
  std::vector<std::string> lines;
  auto previous = setSystemLogSink([&](const std::string& line) { lines.push_back(line); });
  systemLogf("Unsupported file format: %s (%d)", "tga", 3);
  systemLog("100% done");
  setSystemLogSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"Unsupported file format: tga (3)", "100% done"}));
}

}  // namespace
}  // namespace platform
