#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Resources.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

TEST(Resources, FolderIsBesideTheExecutablesFolder) {
  EXPECT_EQ(ResourceFolderOf("/opt/OstrelQen/bin/OstrelQen"), fs::path("/opt/OstrelQen/Resources"));
  EXPECT_EQ(GetResourcePath().filename(), "Resources");
}

class BackgroundFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        fs::temp_directory_path() /
        ("engine-backgrounds-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }

  fs::path folder;
};

TEST_F(BackgroundFolder, ListsOnlyRegularHdrFilesInAnyCase) {
  Touch("Sky.HDR");
  Touch("notes.txt");
  Touch("hdr");  // no extension at all
  fs::create_directory(folder / "old.hdr");
  fs::create_symlink(folder / "missing.hdr", folder / "dangling.hdr");
  EXPECT_EQ(ListBackgroundTextureNames(folder), std::vector<std::wstring>{L"Sky.HDR"});
}

TEST_F(BackgroundFolder, NamesAreDecodedAsUtf8) {
  Touch("Ciel d\xC3\xA9t\xC3\xA9.hdr");
  EXPECT_EQ(ListBackgroundTextureNames(folder),
            std::vector<std::wstring>{L"Ciel d\u00E9t\u00E9.hdr"});
}

TEST(Resources, MissingFolderGivesNoNames) {
  EXPECT_TRUE(ListBackgroundTextureNames("/nonexistent/engine/Backgrounds").empty());
}

TEST(Resources, BrokenUtf8BytesBecomeReplacementCharacters) {
  EXPECT_EQ(WidenUtf8("a\xFF"
                      "b"),
            L"a\uFFFDb");
  EXPECT_EQ(WidenUtf8("\xE2\x82"), L"\uFFFD\uFFFD");  // cut short at the end
}

}  // namespace

}  // namespace engine
