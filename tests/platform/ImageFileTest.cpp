/*
 * Writes pixel buffers with writeImageFile and reads them back through FreeImage to check the
 * format written, the colours, the orientation and how failures are handled. quadrants expands the
 * 2 x 2 colour table into a 16 x 16 image, and pixelAt loads a file and samples one pixel counted
 * from the top. The parameterised test runs the same round trip for PNG, JPEG and BMP with a
 * tolerance per format. Other tests cover the engine's bottom-first BGRA layout, the statuses for
 * bad input, and the mapping between extensions and type identifiers.
 */
#include "platform/ImageFile.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <memory>

#include "TempDir.h"

namespace platform {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// 2 x 2, top row first in RGBA: red, green / blue, half-transparent white.
constexpr std::array<uint8_t, 16> kTopFirstRGBA{255, 0, 0, 255, 0, 255, 0, 255,
                                                0, 0, 255, 255, 255, 255, 255, 128};

// The same four colours as 8 x 8 blocks, so JPEG's block coding keeps each colour.
std::vector<uint8_t> quadrants() {
  constexpr uint32_t kSize = 16;
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      // Quadrant index 0 to 3 in reading order: for x = 12, y = 3 it is 0 * 2 + 1 = 1, the green
      // entry of the table.
      size_t quadrant = (y / 8) * 2 + x / 8;
      // Each pixel copies 4 bytes from the table at quadrant * 4 into its row-major slot (y * 16 +
      // x) * 4.
      std::copy_n(kTopFirstRGBA.begin() + quadrant * 4, 4, pixels.begin() + (y * kSize + x) * 4);
    }
  return pixels;
}

struct Rgba {
  int r, g, b, a;
};

// Reads the pixel at (x, y from the top) back through FreeImage.
std::optional<Rgba> pixelAt(const std::filesystem::path& file, unsigned x, unsigned yFromTop) {
  // The format is detected from the file's contents, so the test sees what was really written,
  // whatever the name says.
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(file.c_str(), 0);
  // Holding the bitmap with FreeImage_Unload as deleter frees it on every return path.
  std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bitmap(FreeImage_Load(format, file.c_str(), 0),
                                                                &FreeImage_Unload);
  if (!bitmap) return std::nullopt;
  RGBQUAD quad{};
  unsigned height = FreeImage_GetHeight(bitmap.get());
  // FreeImage keeps rows bottom first, so the row yFromTop is height - 1 - yFromTop; in the
  // 16-high image, y = 3 from the top is row 12.
  if (!FreeImage_GetPixelColor(bitmap.get(), x, height - 1 - yFromTop, &quad)) return std::nullopt;
  // Only 32-bit bitmaps carry alpha; any other depth counts as opaque 255.
  int alpha = FreeImage_GetBPP(bitmap.get()) == 32 ? quad.rgbReserved : 255;
  return Rgba{quad.rgbRed, quad.rgbGreen, quad.rgbBlue, alpha};
}

struct FormatCase {
  const char* typeIdentifier;
  const char* fileName;
  FREE_IMAGE_FORMAT expected;
  bool keepsAlpha;
  int tolerance;  // JPEG is lossy
};

class ImageFileFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFileFormats, RoundTripsThroughFreeImage) {
  const FormatCase& c = GetParam();
  TempDir dir;
  auto file = dir / c.fileName;
  auto pixels = quadrants();
  PixelBuffer image{pixels.data(), 16, 16, ChannelOrder::RGBA, RowOrder::TopFirst};
  ASSERT_EQ(writeImageFile(file, c.typeIdentifier, image), ImageWriteStatus::Written);
  EXPECT_EQ(FreeImage_GetFileType(file.c_str(), 0), c.expected);
  // The sample points sit well inside their 8 x 8 blocks, so JPEG's smoothing near block edges
  // does not reach them.
  auto red = pixelAt(file, 3, 3);
  auto blue = pixelAt(file, 3, 12);
  auto white = pixelAt(file, 12, 12);
  ASSERT_TRUE(red && blue && white);
  EXPECT_NEAR(red->r, 255, c.tolerance);
  EXPECT_NEAR(red->b, 0, c.tolerance);
  EXPECT_NEAR(blue->b, 255, c.tolerance);
  EXPECT_NEAR(blue->r, 0, c.tolerance);
  EXPECT_NEAR(white->g, 255, c.tolerance);
  // JPEG stores no alpha, so only PNG and BMP check the half-transparent white.
  if (c.keepsAlpha) {
    EXPECT_EQ(white->a, 128);
  }
  // A successful write leaves no ".partial" file beside the target.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(ThreeTypes, ImageFileFormats,
                         ::testing::Values(FormatCase{"public.png", "a.png", FIF_PNG, true, 0},
                                           FormatCase{"public.jpeg", "a.jpg", FIF_JPEG, false, 24},
                                           FormatCase{"com.microsoft.bmp", "a.bmp", FIF_BMP, true, 0}));

// The engine's layout: blue, green, red, alpha with the bottom row first.
TEST(ImageFile, BottomFirstBgraComesOutUpright) {
  TempDir dir;
  // Bottom row: blue, white; top row: red, green (each as B, G, R, A).
  const std::array<uint8_t, 16> bottomFirstBGRA{255, 0, 0, 255, 255, 255, 255, 255,
                                                0, 0, 255, 255, 0, 255, 0, 255};
  // With BottomFirst, the first 8 bytes are the bottom row of the 2 x 2 image.
  PixelBuffer image{bottomFirstBGRA.data(), 2, 2, ChannelOrder::BGRA, RowOrder::BottomFirst};
  auto file = dir / "engine.png";
  ASSERT_EQ(writeImageFile(file, "public.png", image), ImageWriteStatus::Written);
  // Top-left must be red and bottom-left blue, which holds only if both the channel swap and the
  // row flip took place.
  auto topLeft = pixelAt(file, 0, 0);
  auto bottomLeft = pixelAt(file, 0, 1);
  ASSERT_TRUE(topLeft && bottomLeft);
  EXPECT_EQ(topLeft->r, 255);
  EXPECT_EQ(topLeft->b, 0);
  EXPECT_EQ(bottomLeft->b, 255);
  EXPECT_EQ(bottomLeft->r, 0);
}

TEST(ImageFile, FailuresAreReportedAndLeaveAnExistingFileAlone) {
  TempDir dir;
  PixelBuffer image{kTopFirstRGBA.data(), 2, 2, ChannelOrder::RGBA, RowOrder::TopFirst};
  auto existing = dir / "keep.png";
  writeFile(existing, "previous capture");

  // Every failure below is aimed at the existing file, whose text must survive, except the
  // missing-folder case, which has nowhere to write.
  EXPECT_EQ(writeImageFile(existing, "public.tiff", image), ImageWriteStatus::UnknownType);
  EXPECT_EQ(writeImageFile(dir / "missing-folder/x.png", "public.png", image), ImageWriteStatus::Unwritable);
  PixelBuffer empty{nullptr, 2, 2, ChannelOrder::RGBA, RowOrder::TopFirst};
  EXPECT_EQ(writeImageFile(existing, "public.png", empty), ImageWriteStatus::InvalidImage);
  // A width of 70000 is refused as invalid rather than read past the 4 pixels the buffer holds.
  PixelBuffer huge{kTopFirstRGBA.data(), 70000, 1, ChannelOrder::RGBA, RowOrder::TopFirst};
  EXPECT_EQ(writeImageFile(existing, "public.png", huge), ImageWriteStatus::InvalidImage);
  EXPECT_EQ(readFile(existing), "previous capture");
  EXPECT_FALSE(describe(ImageWriteStatus::Unwritable).empty());
}

TEST(ImageFile, TypeIdentifiersAndExtensions) {
  EXPECT_EQ(typeIdentifierForExtension("PNG"), "public.png");
  EXPECT_EQ(typeIdentifierForExtension("jpeg"), "public.jpeg");
  EXPECT_EQ(typeIdentifierForExtension("jpg"), "public.jpeg");
  EXPECT_EQ(typeIdentifierForExtension("bmp"), "com.microsoft.bmp");
  // An unmapped extension gives an empty identifier, not an error.
  EXPECT_EQ(typeIdentifierForExtension("gif"), "");
  // Extensions come back in a fixed order, "jpg" before "jpeg".
  EXPECT_EQ(extensionsForTypeIdentifier("public.jpeg"), (std::vector<std::string>{"jpg", "jpeg"}));
  EXPECT_TRUE(extensionsForTypeIdentifier("public.heic").empty());
}

}  // namespace
}  // namespace platform
