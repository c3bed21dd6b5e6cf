// The captures as the user runs them, with real processes under a display: the application
// with the sample client's room, its test switch answering the save panels. A 640 x 480 image
// and a 1024 x 512 panorama are rendered anew and written, the window returns to its own view,
// and a screen capture writes the frame the window shows.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "AppLink.h"
#include "AppSandbox.h"
#include "ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;

// Red, green, blue per pixel, top row first.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(unsigned x, unsigned y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

std::optional<Picture> readImageFile(const fs::path& path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  FIBITMAP* loaded = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0);
  if (!loaded) return std::nullopt;
  FIBITMAP* bitmap = FreeImage_ConvertTo24Bits(loaded);
  FreeImage_Unload(loaded);
  Picture picture{FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
  picture.rgb.resize(size_t{picture.width} * picture.height * 3);
  for (unsigned y = 0; y < picture.height; ++y) {
    const uint8_t* row = FreeImage_GetScanLine(bitmap, static_cast<int>(picture.height - 1 - y));
    for (unsigned x = 0; x < picture.width; ++x) {
      uint8_t* out = &picture.rgb[(size_t{y} * picture.width + x) * 3];
      out[0] = row[x * 3 + FI_RGBA_RED];
      out[1] = row[x * 3 + FI_RGBA_GREEN];
      out[2] = row[x * 3 + FI_RGBA_BLUE];
    }
  }
  FreeImage_Unload(bitmap);
  return picture;
}

std::optional<Picture> readPpm(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  Picture picture;
  int maxValue = 0;
  if (!(file >> magic >> picture.width >> picture.height >> maxValue) || magic != "P6" || maxValue != 255)
    return std::nullopt;
  file.get();
  picture.rgb.resize(size_t{picture.width} * picture.height * 3);
  if (!file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size())))
    return std::nullopt;
  return picture;
}

// Lit and with something in it: bright enough on average, and not one flat colour.
void expectAModel(const Picture& picture) {
  double sum = 0;
  uint8_t lowest = 255, highest = 0;
  for (uint8_t v : picture.rgb) {
    sum += v;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GT(sum / static_cast<double>(picture.rgb.size()), 20.0);
  EXPECT_GT(highest - lowest, 60);
}

// Mean absolute difference per channel between two columns.
double columnDifference(const Picture& picture, unsigned a, unsigned b) {
  double sum = 0;
  for (unsigned y = 0; y < picture.height; ++y)
    for (int c = 0; c < 3; ++c) sum += std::abs(int{picture.at(a, y)[c]} - int{picture.at(b, y)[c]});
  return sum / (picture.height * 3.0);
}

TEST(CaptureEndToEnd, StillPanoramaAndScreenCaptureOfTheSampleRoom) {
  FreeImage_Initialise(FALSE);
  testsupport::AppSandbox sandbox("e2e-capture");
  const fs::path& dir = sandbox.path();
  const fs::path captures = dir / "captures";
  fs::create_directories(captures);
  const std::vector<std::string>& environment = sandbox.environment();

  ChildProcess app({OSTREL_APP_EXE, "--test-capture-dir", captures.string(), "--test-frame-dir",
                    sandbox.frameFolder().string()},
                   environment, dir / "app.log");
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(testsupport::ConnectWhenUp(sandbox, app, 60s)) << ReadFile(dir / "app.log");

  ChildProcess client({OSTREL_CLIENT_EXE, "--store", (dir / "store").string(), "--script", "send;until-closed"},
                      environment, dir / "client.log");
  // The script closes the window once the screen capture is written.
  EXPECT_EQ(client.waitFor(400s), 0) << ReadFile(dir / "client.log") << ReadFile(dir / "app.log");
  EXPECT_EQ(app.waitFor(60s), 0) << ReadFile(dir / "app.log");
  EXPECT_EQ(ReadFile(dir / "app.log").find("unexpected alert"), std::string::npos) << ReadFile(dir / "app.log");

  const auto still = readImageFile(captures / "capture.png");
  ASSERT_TRUE(still) << ReadFile(dir / "app.log");
  EXPECT_EQ(still->width, 640u);
  EXPECT_EQ(still->height, 480u);
  expectAModel(*still);

  const auto panorama = readImageFile(captures / "panorama.png");
  ASSERT_TRUE(panorama);
  EXPECT_EQ(panorama->width, 1024u);
  EXPECT_EQ(panorama->height, 512u);
  expectAModel(*panorama);
  // 360 degrees around: the last column meets the first as closely as neighbouring columns
  // meet, while half a turn away the picture is another one.
  const double seam = columnDifference(*panorama, 0, panorama->width - 1);
  const double neighbours = columnDifference(*panorama, 1, 2);
  const double halfTurn = columnDifference(*panorama, 0, panorama->width / 2);
  EXPECT_LT(seam, neighbours + 6.0) << seam << " " << neighbours;
  EXPECT_GT(halfTurn, seam + 6.0) << halfTurn << " " << seam;

  // Back to its view: the frame shown afterwards has the window's size, and the screen capture
  // holds exactly that frame.
  const auto shown = readPpm(captures / "shown.ppm");
  ASSERT_TRUE(shown);
  EXPECT_NE(std::make_pair(shown->width, shown->height), std::make_pair(640u, 480u));
  const auto screen = readImageFile(captures / "screen.png");
  ASSERT_TRUE(screen);
  EXPECT_EQ(std::make_pair(screen->width, screen->height), std::make_pair(shown->width, shown->height));
  EXPECT_EQ(screen->rgb, shown->rgb);
  expectAModel(*screen);
  if (::testing::Test::HasFailure()) std::cerr << "application's output:\n" << ReadFile(dir / "app.log");
  FreeImage_DeInitialise();
}

}  // namespace
