/*
 * Tests reading the termination settings from two INI-style files, a user file over a machine
 * file. Missing files give built-in values, user entries override machine entries one key at a
 * time, and edits show at the next read. A value that is not a number falls back, and a user file
 * over 1 MiB is ignored with a log line. Reading never creates or rewrites the user's file.
 */
#include "platform/SettingsFile.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace platform {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class SettingsFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path user = dir / "user/OstrelQen Preferences";
  // Neither folder exists yet; writeFile creates the parent folders when a test needs the file.
  std::filesystem::path machine = dir / "machine/OstrelQen Preferences";
};

TEST_F(SettingsFileTest, MissingFilesGiveTheBuiltInTermination) {
  TerminationSettings settings = SettingsFile(user, machine).termination();
  EXPECT_EQ(settings.criteria, 1);
  EXPECT_EQ(settings.time, 180);
  EXPECT_EQ(settings.samples, 30);
  EXPECT_EQ(settings.autoParam, 1);
  EXPECT_FALSE(std::filesystem::exists(user)) << "reading created the user's file";
}

TEST_F(SettingsFileTest, TheUsersEntriesWinOverTheMachinesEntryByEntry) {
  writeFile(machine,
            "[RenderingSettingsDialog/Termination]\nCriteria=0\nTime=600\nSamples=64\nAutoParam=3\n");
  writeFile(user, "[RenderingSettingsDialog/Termination]\nSamples=12\nCriteria=2\n");
  const std::string userBefore = readFile(user);

  TerminationSettings settings = SettingsFile(user, machine).termination();
  EXPECT_EQ(settings.criteria, 2);
  EXPECT_EQ(settings.samples, 12);
  EXPECT_EQ(settings.time, 600);
  EXPECT_EQ(settings.autoParam, 3);
  EXPECT_EQ(readFile(user), userBefore) << "the settings file was written";
}

TEST_F(SettingsFileTest, EditsShowAtTheNextReadAndDamagedEntriesFallBack) {
  SettingsFile settings(user, machine);
  writeFile(user, "[RenderingSettingsDialog/Termination]\nTime=45\n");
  EXPECT_EQ(settings.termination().time, 45);
  writeFile(user, "garbage line without equals\n[RenderingSettingsDialog/Termination]\nTime=soon\nSamples=8\n");
  // "soon" is not an integer, so the built-in 180 applies, while Samples=8 in the same group still
  // counts and the line without '=' is skipped.
  EXPECT_EQ(settings.termination().time, 180);
  EXPECT_EQ(settings.termination().samples, 8);
  // An unknown key returns the default the caller passed.
  EXPECT_EQ(settings.readInteger("/No/Such/Key", -7), -7);
}

TEST_F(SettingsFileTest, AFileBeyondASaneSizeIsRefusedWithAMessage) {
  std::vector<std::string> logged;
  SystemLogSink previous = setSystemLogSink([&](const std::string& line) { logged.push_back(line); });
  std::string huge;
  // Adds small groups until the text passes 1 MiB (1 << 20 bytes), so the real group at the end
  // lies past the limit.
  for (int group = 0; huge.size() <= (1u << 20); ++group) huge += "[g" + std::to_string(group) + "]\n";
  writeFile(user, huge + "[RenderingSettingsDialog/Termination]\nCriteria=0\n");
  writeFile(machine, "[RenderingSettingsDialog/Termination]\nSamples=64\n");
  TerminationSettings settings = SettingsFile(user, machine).termination();
  setSystemLogSink(previous);
  // Criteria=0 sits in the refused file, so the built-in 1 applies.
  EXPECT_EQ(settings.criteria, 1);
  EXPECT_EQ(settings.samples, 64) << "the machine's file still counts";
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("is larger than 1 MiB"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace platform
