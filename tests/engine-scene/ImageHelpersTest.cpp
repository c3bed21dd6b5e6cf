#include <FreeImage.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <array>

#include "TestImages.h"
#include "engine/ImageHelpers.h"

namespace engine {

namespace {

struct HslCase {
  unsigned char r, g, b;
  float hue, saturation, lightness;
};

class RgbToHsl : public testing::TestWithParam<HslCase> {};

TEST_P(RgbToHsl, MatchesKnownValues) {
  const HslCase& c = GetParam();
  float h = -1, s = -1, l = -1;
  RGBtoHSL(c.r, c.g, c.b, h, s, l);
  EXPECT_NEAR(h, c.hue, 0.05f);
  EXPECT_NEAR(s, c.saturation, 1e-4f);
  EXPECT_NEAR(l, c.lightness, 1e-4f);

  float fh = -1, fs = -1, fl = -1;
  RGBtoHSL(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, fh, fs, fl);
  EXPECT_NEAR(fh, h, 1e-3f);
  EXPECT_NEAR(fs, s, 1e-5f);
  EXPECT_NEAR(fl, l, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, RgbToHsl,
    testing::Values(HslCase{255, 0, 0, 0, 1, 0.5f}, HslCase{0, 255, 0, 120, 1, 0.5f},
                    HslCase{0, 0, 255, 240, 1, 0.5f},
                    HslCase{255, 0, 128, 329.88f, 1, 0.5f},            // negative hue wrapped
                    HslCase{128, 128, 128, 0, 0, 128 / 255.0f},        // grey
                    HslCase{255, 128, 128, 0, 1, 383 / 510.0f},        // light: other saturation
                    HslCase{100, 150, 200, 210, 0.47619f, 0.588235f},  // blue is largest
                    HslCase{200, 200, 100, 60, 0.47619f, 0.588235f}));  // red wins the tie

struct RgbCase {
  float hue, saturation, lightness;
  unsigned char r, g, b;
};

class HslToRgb : public testing::TestWithParam<RgbCase> {};

TEST_P(HslToRgb, MatchesKnownValues) {
  const RgbCase& c = GetParam();
  unsigned char r = 1, g = 1, b = 1;
  HSLtoRGB(c.hue, c.saturation, c.lightness, r, g, b);
  EXPECT_EQ(r, c.r);
  EXPECT_EQ(g, c.g);
  EXPECT_EQ(b, c.b);

  float fr, fg, fb;
  HSLtoRGB(c.hue, c.saturation, c.lightness, fr, fg, fb);
  EXPECT_NEAR(fr * 255, c.r, 0.5f);
  EXPECT_NEAR(fg * 255, c.g, 0.5f);
  EXPECT_NEAR(fb * 255, c.b, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Colours, HslToRgb,
                         testing::Values(RgbCase{120, 1, 0.5f, 0, 255, 0},
                                         RgbCase{360, 1, 0.5f, 255, 0, 0},  // last sector
                                         RgbCase{0, 0, 1, 255, 255, 255},
                                         RgbCase{0, 0, 0, 0, 0, 0},
                                         RgbCase{300, 1, 0.25f, 128, 0, 128},
                                         RgbCase{30, 0.5f, 0.5f, 191, 128, 64}));

TEST(ColourRoundTrip, EveryByteColourOnAGridComesBackUnchanged) {
  // Odd steps so that both ends and many uneven values of every channel are visited.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 13)
      for (int b = 0; b < 256; b += 11) {
        float h, s, l;
        RGBtoHSL(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                 static_cast<unsigned char>(b), h, s, l);
        unsigned char R, G, B;
        HSLtoRGB(h, s, l, R, G, B);
        ASSERT_EQ((std::array<int, 3>{R, G, B}), (std::array<int, 3>{r, g, b}))
            << "hsl " << h << " " << s << " " << l;
      }
}

TEST(ColourRoundTrip, FloatColoursComeBackWithinRounding) {
  const float colours[][3] = {{0.1f, 0.7f, 0.3f}, {0.9f, 0.2f, 0.6f}, {0.25f, 0.25f, 0.8f}};
  for (const auto& c : colours) {
    float h, s, l, r, g, b;
    RGBtoHSL(c[0], c[1], c[2], h, s, l);
    HSLtoRGB(h, s, l, r, g, b);
    EXPECT_NEAR(r, c[0], 1e-5f);
    EXPECT_NEAR(g, c[1], 1e-5f);
    EXPECT_NEAR(b, c[2], 1e-5f);
  }
}

class GenericLoaderTest : public testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(GenericLoaderTest, LoadsByContentWhateverTheExtensionSays) {
  const std::string bmpNamedPng = folder.file("really-a-bmp.png");
  ASSERT_TRUE(WriteImage(bmpNamedPng, FIF_BMP, 3, 2, std::vector<Rgba>(6, {10, 20, 30, 255})));
  FIBITMAP* image = GenericLoader(bmpNamedPng.c_str(), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(image), 3u);
  EXPECT_EQ(FreeImage_GetHeight(image), 2u);
  FreeImage_Unload(image);
}

TEST_F(GenericLoaderTest, RefusesWhatCannotBeRead) {
  const std::string png = folder.file("good.png");
  ASSERT_TRUE(WriteImage(png, FIF_PNG, 4, 4, std::vector<Rgba>(16, {1, 2, 3, 4})));
  const std::string whole = ReadBytes(png);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated.png", whole.substr(0, whole.size() / 2)},
      {"garbage-after-signature.png", whole.substr(0, 8) + std::string(200, '\x7f')},
      {"text.png", "this is no image"},
      {"empty.bmp", ""},
  };
  for (const Case& c : cases) {
    const std::string path = folder.file(c.name);
    WriteBytes(path, c.bytes);
    FIBITMAP* image = GenericLoader(path.c_str(), 0);
    EXPECT_EQ(image, nullptr) << c.name;
    if (image) FreeImage_Unload(image);
  }
  EXPECT_EQ(GenericLoader(folder.file("missing.png").c_str(), 0), nullptr);
  EXPECT_EQ(GenericLoader(folder.file("").c_str(), 0), nullptr);  // the folder itself
  EXPECT_EQ(GenericLoader("", 0), nullptr);
  EXPECT_EQ(GenericLoader(nullptr, 0), nullptr);
}

TEST_F(GenericLoaderTest, RefusesAPipeInsteadOfWaitingForAWriter) {
  const std::string pipe = folder.file("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(GenericLoader(pipe.c_str(), 0), nullptr);
}

TEST_F(GenericLoaderTest, RefusesAnImageAboveThePixelBound) {
  // One bit per pixel keeps the fixture small while its pixel count exceeds the bound.
  const int width = 20000, height = 8000;
  ASSERT_GT(static_cast<unsigned long long>(width) * height, kMaxImagePixels);
  FIBITMAP* huge = FreeImage_Allocate(width, height, 1);
  ASSERT_NE(huge, nullptr);
  const std::string path = folder.file("huge.png");
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, huge, path.c_str(), 0));
  FreeImage_Unload(huge);
  EXPECT_EQ(GenericLoader(path.c_str(), 0), nullptr);
}

TEST(ConvertToRGBAFTest, WidensFloatRgbAndSetsOpaqueAlpha) {
  FIBITMAP* rgb = FreeImage_AllocateT(FIT_RGBF, 2, 2);
  ASSERT_NE(rgb, nullptr);
  for (int y = 0; y < 2; ++y) {
    auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(rgb, y));
    for (int x = 0; x < 2; ++x) row[x] = {0.5f * x, 2.0f * y, 7.25f};
  }
  FIBITMAP* rgba = ConvertToRGBAF(rgb);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(FreeImage_GetImageType(rgba), FIT_RGBAF);
  for (int y = 0; y < 2; ++y) {
    const auto* row = reinterpret_cast<const FIRGBAF*>(FreeImage_GetScanLine(rgba, y));
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(row[x].red, 0.5f * x);
      EXPECT_EQ(row[x].green, 2.0f * y);
      EXPECT_EQ(row[x].blue, 7.25f);
      EXPECT_EQ(row[x].alpha, 1.0f);
    }
  }
  FreeImage_Unload(rgba);
  FreeImage_Unload(rgb);
}

TEST(ConvertToRGBAFTest, RefusesOtherPixelTypes) {
  FIBITMAP* bytes = FreeImage_Allocate(2, 2, 24);
  EXPECT_EQ(ConvertToRGBAF(bytes), nullptr);
  FreeImage_Unload(bytes);
  EXPECT_EQ(ConvertToRGBAF(nullptr), nullptr);
}

}  // namespace

}  // namespace engine
