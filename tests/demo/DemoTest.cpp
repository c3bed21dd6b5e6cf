// scripts/demo as a user runs it, without a display: on model files of three formats and
// scales it renders each one framed (its pixels, found by comparing with a render of the sky
// alone, cover a fair part of the picture and stay clear of its edges), and on a file it
// cannot render it stops with the client's message instead of waiting for a window; another
// OstrelQen of the user already running takes nothing of the demo's. And what
// a new user meets first: both programs' --help, and the application started alone.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../client/ModelFixtures.h"
#include "AppSandbox.h"
#include "ChildProcess.h"

namespace {

namespace fs = std::filesystem;
namespace fixtures = hostclient::fixtures;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

std::optional<Picture> readPng(const fs::path& path) {
  FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  if (!loaded) return std::nullopt;
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
  FreeImage_Unload(loaded);
  if (!rgb) return std::nullopt;
  Picture picture;
  picture.width = static_cast<int>(FreeImage_GetWidth(rgb));
  picture.height = static_cast<int>(FreeImage_GetHeight(rgb));
  for (int y = 0; y < picture.height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(rgb, y);
    for (int x = 0; x < picture.width; ++x)
      picture.rgb.insert(picture.rgb.end(), {row[x * 3 + FI_RGBA_RED], row[x * 3 + FI_RGBA_GREEN], row[x * 3 + FI_RGBA_BLUE]});
  }
  FreeImage_Unload(rgb);
  return picture;
}

// Where a picture differs from the sky alone: the model's pixels.
struct Coverage {
  double whole = 0;   // share of all pixels
  double border = 0;  // share of the pixels in the outer twentieth on every side
  // How much of the width and of the height the model spans (columns and rows with a few
  // of its pixels, so that stray noise does not count).
  double spanX = 0, spanY = 0;
};

double span(const std::vector<int>& counts) {
  const auto first = std::find_if(counts.begin(), counts.end(), [](int n) { return n >= 3; });
  const auto last = std::find_if(counts.rbegin(), counts.rend(), [](int n) { return n >= 3; });
  if (first == counts.end()) return 0;
  return double(counts.rend() - last - (first - counts.begin())) / double(counts.size());
}

Coverage modelCoverage(const Picture& model, const Picture& sky) {
  size_t covered = 0, borderCovered = 0, borderPixels = 0;
  std::vector<int> columns(model.width), rows(model.height);
  const int marginX = model.width / 20, marginY = model.height / 20;
  for (int y = 0; y < model.height; ++y) {
    for (int x = 0; x < model.width; ++x) {
      const size_t i = (size_t(y) * model.width + x) * 3;
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(int(model.rgb[i + c]) - int(sky.rgb[i + c])));
      const bool differs = difference > 24;
      covered += differs;
      columns[x] += differs;
      rows[y] += differs;
      if (x < marginX || x >= model.width - marginX || y < marginY || y >= model.height - marginY) {
        ++borderPixels;
        borderCovered += differs;
      }
    }
  }
  return {double(covered) / double(model.rgb.size() / 3), double(borderCovered) / double(borderPixels), span(columns),
          span(rows)};
}

class Demo : public ::testing::Test {
 protected:
  testsupport::AppSandbox sandbox{"demo"};
  fs::path out = sandbox.path() / "pictures";

  // The sandbox's environment without a display: the demo starts its own Xvfb.
  std::vector<std::string> environment() const {
    std::vector<std::string> variables{"OSTREL_BIN_DIR=" OSTREL_BIN_DIR};
    for (const std::string& variable : sandbox.environment())
      if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("XAUTHORITY=", 0) != 0) variables.push_back(variable);
    return variables;
  }

  // Runs the demo on a file; answers its exit status and everything it printed.
  std::pair<std::optional<int>, std::string> demo(const fs::path& model) {
    const fs::path log = sandbox.path() / (model.stem().string() + ".log");
    ChildProcess run({OSTREL_DEMO_SCRIPT, "--no-build", "--out", out.string(), model.string()}, environment(), log);
    // Bounds a hang, not a speed: a loaded machine renders slowly.
    const auto status = run.waitFor(300s);
    return {status, ReadFile(log)};
  }

  Picture rendered(const fs::path& model) {
    const auto [status, log] = demo(model);
    EXPECT_EQ(status, 0) << log;
    const auto picture = readPng(out / (model.stem().string() + ".png"));
    EXPECT_TRUE(picture) << "no picture named after " << model.filename() << "\n" << log;
    return picture.value_or(Picture{});
  }
};

TEST_F(Demo, ModelsOfThreeFormatsAndScalesAreFramedInTheirPictures) {
  const fs::path dir = sandbox.path();
  // A table in millimetres, Y up; a tower in glTF metres, Y up; a hall far from the origin
  // in an STL, Z up. And the sky alone: two specks a hundred metres apart, too small to see
  // once framed, under the same three-quarter view as every model.
  fixtures::Mesh table = fixtures::box({0, 720, 0}, {1600, 760, 900});
  for (float x : {0.0f, 1540.0f})
    for (float z : {0.0f, 840.0f}) table.append(fixtures::box({x, 0, z}, {x + 60, 720, z + 60}));
  fixtures::writeObj(dir / "table.obj", table);
  fixtures::Mesh tower = fixtures::box({-0.5f, 0, -0.5f}, {0.5f, 2.5f, 0.5f});
  tower.append(fixtures::box({-0.8f, 2.5f, -0.8f}, {0.8f, 3.0f, 0.8f}));
  fixtures::writeGltf(dir / "tower.gltf", tower);
  fixtures::Mesh hall = fixtures::box({3000, 5000, 0}, {3040, 5020, 8});
  hall.append(fixtures::box({3005, 5005, 8}, {3035, 5015, 12}));
  fixtures::writeStl(dir / "hall.stl", hall);
  fixtures::Mesh specks = fixtures::box({0, 0, 0}, {0.001f, 0.001f, 0.001f});
  specks.append(fixtures::box({100, 0, 100}, {100.001f, 0.001f, 100.001f}));
  fixtures::writeObj(dir / "sky.obj", specks);

  const Picture sky = rendered(dir / "sky.obj");
  ASSERT_GT(sky.width, 0);
  for (const char* file : {"table.obj", "tower.gltf", "hall.stl"}) {
    const Picture model = rendered(dir / file);
    ASSERT_EQ(model.width, sky.width) << file;
    ASSERT_EQ(model.height, sky.height) << file;
    const Coverage coverage = modelCoverage(model, sky);
    EXPECT_GT(coverage.whole, 0.03) << file << " hardly shows";
    EXPECT_GT(std::max(coverage.spanX, coverage.spanY), 0.4) << file << " is too small in its picture";
    EXPECT_LT(coverage.whole, 0.85) << file << " fills its picture";
    EXPECT_LT(coverage.border, 0.02) << file << " runs off the edge of its picture";
  }
}

TEST_F(Demo, AFileThatCannotBeRenderedStopsTheDemoWithTheClientsMessage) {
  const fs::path dir = sandbox.path();
  std::ofstream(dir / "engine.glb") << "not a glTF file at all";
  fixtures::writePointCloudPly(dir / "scan.ply", fixtures::box({0, 0, 0}, {1, 1, 1}));
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"engine.glb", "ostrel-client: cannot read"}, Case{"scan.ply", "no triangles"}}) {
    const auto [status, log] = demo(dir / c.file);
    ASSERT_TRUE(status.has_value()) << c.file << ": the demo kept waiting\n" << log;
    EXPECT_NE(*status, 0) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(out / (fs::path(c.file).stem().string() + ".png")));
  }
}

// Another OstrelQen of the same user (a second demo, a window left open) holds the service in
// the shared runtime folder: the demo's own application renders the demo's model all the same,
// instead of giving up while its client sends the model to the other one.
TEST_F(Demo, AnotherRunningApplicationDoesNotTakeTheDemosModel) {
  const fs::path dir = sandbox.path();
  ChildProcess other({OSTREL_BIN_DIR "/OstrelQen"}, sandbox.environment(), dir / "other.log");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(sandbox.serviceSocket()) || other.poll(); }, 60s))
      << ReadFile(dir / "other.log");
  ASSERT_TRUE(fs::exists(sandbox.serviceSocket())) << ReadFile(dir / "other.log");
  fixtures::writeObj(dir / "box.obj", fixtures::box({0, 0, 0}, {1, 1, 1}));
  const Picture picture = rendered(dir / "box.obj");
  EXPECT_GT(picture.width, 0);
}

TEST_F(Demo, HelpNeedsNoDisplayAndTheApplicationAloneSaysWhereItWaits) {
  const fs::path dir = sandbox.path();
  {
    ChildProcess help({OSTREL_BIN_DIR "/OstrelQen", "--help"}, environment(), dir / "app-help.log");
    EXPECT_EQ(help.waitFor(60s), 0) << ReadFile(dir / "app-help.log");
    const std::string usage = ReadFile(dir / "app-help.log");
    EXPECT_NE(usage.find("--test-frame-dir"), std::string::npos) << usage;
    EXPECT_NE(usage.find("ostrel-client --model FILE"), std::string::npos) << usage;
  }
  {
    ChildProcess help({OSTREL_BIN_DIR "/ostrel-client", "--help"}, environment(), dir / "client-help.log");
    EXPECT_EQ(help.waitFor(60s), 0);
    const std::string usage = ReadFile(dir / "client-help.log");
    for (const char* step : {"send", "reload", "serve:SECONDS", "until-closed", "quit", "--units", "--up"})
      EXPECT_NE(usage.find(step), std::string::npos) << step << " in\n" << usage;
  }
  // On the test's own display, as a user would start it.
  ChildProcess app({OSTREL_BIN_DIR "/OstrelQen"}, sandbox.environment(), dir / "app.log");
  const std::string line = "waiting for a modelling program (or ostrel-client) to connect at " + sandbox.serviceSocket().string();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadFile(dir / "app.log").find(line) != std::string::npos || app.poll(); }, 60s));
  EXPECT_NE(ReadFile(dir / "app.log").find(line), std::string::npos) << ReadFile(dir / "app.log");
}

}  // namespace
