/*
 * Tests UserDefaults, a key-value store kept in a property-list file, and where the settings files
 * live. Registered fallbacks answer reads but are never written, typed reads convert between bool,
 * integer, double, string and data, and observers hear each real change once. Saving goes through
 * a temporary file next to the target, so a failed save leaves the old file untouched while the
 * session keeps the value. A damaged file is renamed aside with a log line and a one-time notice,
 * or left in place with saving refused if it cannot be moved.
 */
#include "platform/SystemLog.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"

namespace platform {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Captures log lines so tests can check what was reported; TearDown restores the previous
    // sink.
    previousSink_ = setSystemLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override { setSystemLogSink(previousSink_); }

  std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
  }

  TempDir dir;
  // The subfolder does not exist yet, so the first save must create it.
  std::filesystem::path file = dir / "OstrelQen/Defaults.plist";
  std::vector<std::string> logged;

 private:
  SystemLogSink previousSink_;
};

TEST_F(UserDefaultsTest, FallbacksAnswerUntilTheUserChangesAValueAndAreNeverWritten) {
  UserDefaults defaults(file);
  defaults.registerDefaults({{"ImageCaptureWidth", int64_t{640}}, {"ShowStatistics", true}});
  EXPECT_EQ(defaults.integerForKey("ImageCaptureWidth"), 640);
  EXPECT_TRUE(defaults.boolForKey("ShowStatistics"));
  EXPECT_FALSE(std::filesystem::exists(file)) << "registering fallbacks wrote the file";

  EXPECT_TRUE(defaults.setInteger("ImageCaptureWidth", 1920));
  EXPECT_EQ(defaults.integerForKey("ImageCaptureWidth"), 1920);

  UserDefaults reread(file);
  EXPECT_TRUE(reread.isStored("ImageCaptureWidth"));
  EXPECT_EQ(reread.integerForKey("ImageCaptureWidth"), 1920);
  EXPECT_FALSE(reread.isStored("ShowStatistics")) << "a fallback reached the file";

  // Removing the user's value brings the fallback back.
  defaults.remove("ImageCaptureWidth");
  // Once the user's value is removed, the registered 640 answers again and a fresh instance finds
  // nothing stored.
  EXPECT_EQ(defaults.integerForKey("ImageCaptureWidth"), 640);
  EXPECT_FALSE(UserDefaults(file).isStored("ImageCaptureWidth"));
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesTheFile) {
  // Arbitrary bytes that must come back identical through the file.
  const DefaultsData archive{0x62, 0x70, 0x00, 0xff, 0x00, 0x01};
  {
    UserDefaults defaults(file);
    defaults.setBool("ClosingLastWindowQuitsApp", false);
    defaults.setInteger("Offset", -42);
    // 2 to the 40th does not fit in 32 bits, so the integer has to be kept at full 64-bit width.
    defaults.setInteger("Big", int64_t{1} << 40);
    defaults.setDouble("Exposure", 0.1);
    // Non-ASCII text checks that the string comes back byte for byte.
    defaults.setString("ModelName", "Büro – Étage 2");
    defaults.setData("LightImageSettings", archive);
  }
  // The first instance is gone; this one sees only what reached the file.
  UserDefaults defaults(file);
  EXPECT_EQ(defaults.objectForKey("ClosingLastWindowQuitsApp"), DefaultsValue{false});
  EXPECT_EQ(defaults.integerForKey("Offset"), -42);
  EXPECT_EQ(defaults.integerForKey("Big"), int64_t{1} << 40);
  EXPECT_EQ(defaults.doubleForKey("Exposure"), 0.1);
  EXPECT_EQ(defaults.stringForKey("ModelName"), "Büro – Étage 2");
  EXPECT_EQ(defaults.dataForKey("LightImageSettings"), archive);
  // A missing key gives an empty result for data, not an empty buffer.
  EXPECT_FALSE(defaults.dataForKey("Missing"));
}

struct ConversionCase {
  DefaultsValue stored;
  bool asBool;
  int64_t asInteger;
  double asDouble;
  std::string asString;
};

// Each row registers one value under "Key" and reads it four ways. Doubles truncate toward zero:
// 2.75 gives 2 and -2.75 gives -2. Text reads as true for "YES" and "true", and as a number only
// when it is numeric, so "YES" gives 0 and "30" gives 30. Data reads as false, 0 and empty text.
TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform) {
  const std::vector<ConversionCase> cases{
      {true, true, 1, 1.0, "1"},
      {int64_t{0}, false, 0, 0.0, "0"},
      {int64_t{180}, true, 180, 180.0, "180"},
      {2.75, true, 2, 2.75, "2.75"},
      {-2.75, true, -2, -2.75, "-2.75"},
      {std::string("YES"), true, 0, 0.0, "YES"},
      {std::string("true"), true, 0, 0.0, "true"},
      {std::string("NO"), false, 0, 0.0, "NO"},
      {std::string("30"), true, 30, 30.0, "30"},
      {DefaultsData{1, 2}, false, 0, 0.0, ""},
  };
  UserDefaults defaults(file);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Registering again replaces the fallback for the same key, so each case reads only its own
    // value.
    defaults.registerDefaults({{"Key", cases[i].stored}});
    EXPECT_EQ(defaults.boolForKey("Key"), cases[i].asBool);
    EXPECT_EQ(defaults.integerForKey("Key"), cases[i].asInteger);
    EXPECT_EQ(defaults.doubleForKey("Key"), cases[i].asDouble);
    EXPECT_EQ(defaults.stringForKey("Key"), cases[i].asString);
  }
  // An absent key reads as false here and as empty text below.
  EXPECT_FALSE(defaults.boolForKey("Absent"));
  // Plain literals must land in the text and integer alternatives, not in bool.
  defaults.registerDefaults({{"Antialias", "4x"}, {"ImageCaptureHeight", 480}});
  EXPECT_EQ(defaults.objectForKey("Antialias"), DefaultsValue{std::string("4x")});
  EXPECT_EQ(defaults.objectForKey("ImageCaptureHeight"), DefaultsValue{int64_t{480}});
  EXPECT_EQ(defaults.stringForKey("Absent"), "");
}

TEST_F(UserDefaultsTest, ObserversHearEachChangeOnceAndNothingElse) {
  UserDefaults defaults(file);
  defaults.registerDefaults({{"Antialias", std::string("4x")}});
  std::vector<std::string> heard;
  auto subscription = defaults.observe([&](const std::string& key) { heard.push_back(key); });
  // Trace: "8x" is heard; setting "8x" again is no change; the first remove is heard because the
  // value drops back to "4x"; the second remove changes nothing.
  defaults.setString("Antialias", "8x");
  defaults.setString("Antialias", "8x");
  defaults.remove("Antialias");
  defaults.remove("Antialias");
  defaults.setInteger("TerminationTime", 60);
  EXPECT_EQ(heard, (std::vector<std::string>{"Antialias", "Antialias", "TerminationTime"}));
}

// With the temp file's place taken by a folder, no write can succeed: an unchanged value must
// not even try, and a changed one must fail without touching the file on disk.
TEST_F(UserDefaultsTest, AFailedWriteLeavesTheOldFileIntactAndLosesNothing) {
  UserDefaults defaults(file);
  // Saves once so the file exists and its bytes can be compared afterwards.
  ASSERT_TRUE(defaults.setInteger("TerminationSamples", 30));
  const std::string before = readFile(file);
  std::filesystem::path temp = file;
  temp += ".tmp";
  // A folder at the ".tmp" path blocks the temporary file that saving uses.
  std::filesystem::create_directory(temp);

  // An unchanged value returns true without writing, so the blocked temporary path is never
  // reached.
  EXPECT_TRUE(defaults.setInteger("TerminationSamples", 30)) << "an unchanged value was written";
  EXPECT_FALSE(defaults.setInteger("TerminationSamples", 500));
  EXPECT_EQ(readFile(file), before);
  // The failed save still updates the value held in memory.
  EXPECT_EQ(defaults.integerForKey("TerminationSamples"), 500) << "the session lost the value";
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("not saved"), std::string::npos);

  std::filesystem::remove(temp);
  // With the folder gone, the next save writes everything, including the 500 that failed earlier.
  EXPECT_TRUE(defaults.setBool("ShowStatistics", false));
  UserDefaults reread(file);
  EXPECT_EQ(reread.integerForKey("TerminationSamples"), 500);
  EXPECT_FALSE(reread.boolForKey("ShowStatistics"));
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheDefaultsStartFromTheFallbacks) {
  // Each with what the log says was wrong with it.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"not a property list at all", "(it is not a property list)"},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><integer>1", "(it is not a property list)"},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>",
       "(it holds a property list, but not a dictionary)"},
      {std::string("bplist00\0\0\0\xff\xff", 13), "(it is not a property list)"},
      {"", "(the file is empty)"},
  };
  std::vector<std::string> damaged;
  for (const auto& c : cases) damaged.push_back(c.first);
  // Each case gets its own folder, so the only file left afterwards is the one moved aside.
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    TempDir caseDir;
    std::filesystem::path caseFile = caseDir / "Defaults.plist";
    writeFile(caseFile, damaged[i]);
    logged.clear();

    UserDefaults defaults(caseFile);
    defaults.registerDefaults({{"ImageCaptureFormat", std::string("public.png")}});
    EXPECT_EQ(defaults.stringForKey("ImageCaptureFormat"), "public.png");
    // The damaged file no longer exists under its own name: it was renamed, not copied.
    EXPECT_FALSE(std::filesystem::exists(caseFile));
    auto names = filesIn(caseDir.path());
    ASSERT_EQ(names.size(), 1u);
    // rfind at position 0 tests a prefix: the kept file's name begins with the original name and
    // ".corrupt-".
    EXPECT_EQ(names[0].string().rfind("Defaults.plist.corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(readFile(caseDir.path() / names[0]), damaged[i]) << "the user's bytes were not kept";
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(cases[i].second), std::string::npos) << logged[0];
    // The single log line gives both the reason and the full path of the kept file.
    EXPECT_NE(logged[0].find((caseDir / names[0]).string()), std::string::npos) << logged[0];
    // The user hears of it too, once.
    const auto notice = defaults.takeDamagedFileNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("old file kept"), std::string::npos) << *notice;
    // The notice is handed out once; a second take returns nothing.
    EXPECT_FALSE(defaults.takeDamagedFileNotice());

    // Saving works afterwards and creates a fresh file at the original path.
    EXPECT_TRUE(defaults.setString("ImageCaptureFormat", "public.jpeg"));
    EXPECT_EQ(UserDefaults(caseFile).stringForKey("ImageCaptureFormat"), "public.jpeg");
  }
}

TEST_F(UserDefaultsTest, AHealthyOrMissingFileHasNothingToTell) {
  // Neither a missing file nor one written by the store itself produces a notice.
  EXPECT_FALSE(UserDefaults(file).takeDamagedFileNotice()) << "no file yet";
  UserDefaults defaults(file);
  defaults.setInteger("TerminationTime", 90);
  EXPECT_FALSE(UserDefaults(file).takeDamagedFileNotice());
}

TEST_F(UserDefaultsTest, ADamagedFileThatCannotBeMovedAsideIsLeftAloneAndTheUserIsTold) {
  // Not a property list, in a folder where nobody (root neither) may rename files.
  const std::filesystem::path unmovable = "/proc/self/status";
  // The constructor logs one line saying the file was neither read nor moved aside.
  UserDefaults defaults(unmovable);
  ASSERT_TRUE(std::filesystem::exists(unmovable));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("nor moved aside"), std::string::npos) << logged[0];

  const auto notice = defaults.takeDamagedFileNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("not saved"), std::string::npos) << *notice;
  // Saves are refused for this instance, so setInteger returns false.
  EXPECT_FALSE(defaults.setInteger("TerminationTime", 90)) << "the unreadable file was overwritten";
}

TEST_F(UserDefaultsTest, EntriesOfOtherTypesStayInTheFile) {
  writeFile(file,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>RecentModels</key><array><string>house.skp</string></array>"
            "<key>TerminationTime</key><integer>90</integer></dict></plist>");
  UserDefaults defaults(file);
  EXPECT_EQ(defaults.integerForKey("TerminationTime"), 90);
  // An array is not a type objectForKey returns, so it reads as empty, yet the save below keeps it
  // in the file.
  EXPECT_FALSE(defaults.objectForKey("RecentModels"));
  defaults.setInteger("TerminationTime", 120);
  const std::string written = readFile(file);
  EXPECT_NE(written.find("house.skp"), std::string::npos);
  EXPECT_NE(written.find("120"), std::string::npos);
}

// Both settings files live in the user's config folder; without $HOME it is found through the
// password database, never relative to the working folder.
TEST(UserSettingsLocation, FollowXdgConfigHomeElseHomeElseThePasswordEntry) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied because setenv may invalidate the pointers getenv returned.
  std::string keptConfig = savedConfig ? savedConfig : "", keptHome = savedHome ? savedHome : "";

  setenv("XDG_CONFIG_HOME", "/srv/config", 1);
  EXPECT_EQ(UserDefaults::defaultFile(), "/srv/config/OstrelQen/Defaults.plist");
  EXPECT_EQ(SettingsFile::defaultUserFile(), "/srv/config/OstrelQen/OstrelQen Preferences");
  // A relative value is not a valid base directory and is ignored.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  // With XDG_CONFIG_HOME ignored, the path falls back to $HOME/.config.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(UserDefaults::defaultFile(), "/home/someone/.config/OstrelQen/Defaults.plist");
  EXPECT_EQ(SettingsFile::defaultUserFile(), "/home/someone/.config/OstrelQen/OstrelQen Preferences");
  unsetenv("HOME");
  // Checked only when the password database gives this user a non-empty home folder.
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir) {
    const std::filesystem::path expected = std::filesystem::path(user->pw_dir) / ".config" / "OstrelQen";
    EXPECT_EQ(UserDefaults::defaultFile(), expected / "Defaults.plist");
    EXPECT_EQ(SettingsFile::defaultUserFile(), expected / "OstrelQen Preferences");
  }

  // Restores each variable, or removes it if it was not set before.
  if (savedConfig) setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  if (savedHome) setenv("HOME", keptHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace platform
