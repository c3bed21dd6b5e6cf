// Background images: which file loads, in which row order, and how the offset turns it.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sky/BackgroundImage.h"

namespace engine {

namespace {

// One row of `width` pixels whose red channel counts the columns, alpha 1.
std::vector<float> CountingRow(int width) {
  std::vector<float> row(static_cast<size_t>(width) * 4);
  for (int x = 0; x < width; ++x) {
    row[x * 4 + 0] = static_cast<float>(x);
    row[x * 4 + 1] = 1.0f;
    row[x * 4 + 2] = 2.0f;
    row[x * 4 + 3] = 1.0f;
  }
  return row;
}

}  // namespace

TEST(BackgroundOffsetTest, RowsTurnRightByTheOffsetsShareOfTheWidth) {
  const std::vector<float> row = CountingRow(4000);
  const auto shifted = ShiftedBackground(row.data(), 4000, 1, 90);
  // Source column 0 lands at 1000, source column 3000 at 0; colours dimmed, alpha kept.
  EXPECT_FLOAT_EQ(shifted[1000 * 4 + 0], 0.0f * 0.75f);
  EXPECT_FLOAT_EQ(shifted[0 * 4 + 0], 3000.0f * 0.75f);
  EXPECT_FLOAT_EQ(shifted[3999 * 4 + 0], 2999.0f * 0.75f);
  EXPECT_FLOAT_EQ(shifted[5 * 4 + 1], 0.75f);
  EXPECT_FLOAT_EQ(shifted[5 * 4 + 2], 1.5f);
  EXPECT_FLOAT_EQ(shifted[5 * 4 + 3], 1.0f);
}

TEST(BackgroundOffsetTest, OffsetsGoRoundTheCircle) {
  const std::vector<float> row = CountingRow(360);
  auto same = [&](int a, int b) {
    const auto x = ShiftedBackground(row.data(), 360, 1, a);
    const auto y = ShiftedBackground(row.data(), 360, 1, b);
    return std::equal(x.get(), x.get() + 360 * 4, y.get());
  };
  EXPECT_TRUE(same(0, 360));
  EXPECT_TRUE(same(90, 450));
  EXPECT_TRUE(same(719, 359));
  EXPECT_TRUE(same(-90, 270));
  EXPECT_TRUE(same(1000, 280));
  EXPECT_FALSE(same(0, 90));
}

namespace {

// A small Radiance file whose top row is `top` and bottom row `bottom` (RGB).
void WriteHdr(const std::filesystem::path& path, int width, FIRGBF top, FIRGBF bottom) {
  FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBF, width, 2);
  for (int x = 0; x < width; ++x) {
    reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, 1))[x] = top;
    reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, 0))[x] = bottom;
  }
  ASSERT_TRUE(FreeImage_Save(FIF_HDR, bitmap, path.c_str(), 0));
  FreeImage_Unload(bitmap);
}

class BackgroundFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("ostrel-backgrounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    WriteHdr(folder_ / "First.hdr", 3, {1, 0, 0}, {0, 1, 0});
    WriteHdr(folder_ / "Second.hdr", 4, {0, 0, 1}, {0, 0, 1});
    std::ofstream(folder_ / "Broken.hdr") << "not an image";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  const std::vector<std::wstring> names_{L"First.hdr", L"Second.hdr", L"Broken.hdr"};
};

}  // namespace

TEST_F(BackgroundFileTest, LoadsTheRequestedFileBottomRowFirst) {
  const FloatImage image = LoadBackgroundFile(folder_, names_, L"First.hdr");
  ASSERT_TRUE(image.pixels);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // The first row in memory is the image's bottom row (green); alpha is 1.
  EXPECT_FLOAT_EQ(image.pixels[1], 1.0f);
  EXPECT_FLOAT_EQ(image.pixels[0], 0.0f);
  EXPECT_FLOAT_EQ(image.pixels[3], 1.0f);
  EXPECT_FLOAT_EQ(image.pixels[3 * 4 + 0], 1.0f);
  EXPECT_EQ(LoadBackgroundFile(folder_, names_, L"Second.hdr").width, 4);
}

TEST_F(BackgroundFileTest, UnlistedNamesFallBackToTheFirstAndFailuresLoadNothing) {
  // Names are matched with case: "second.hdr" is not listed.
  EXPECT_EQ(LoadBackgroundFile(folder_, names_, L"second.hdr").width, 3);
  EXPECT_EQ(LoadBackgroundFile(folder_, names_, L"dummy").width, 3);
  EXPECT_FALSE(LoadBackgroundFile(folder_, names_, L"Broken.hdr").pixels);
  EXPECT_FALSE(LoadBackgroundFile(folder_, {}, L"First.hdr").pixels);
  EXPECT_FALSE(LoadBackgroundFile(folder_ / "missing", names_, L"First.hdr").pixels);
}

}  // namespace engine
