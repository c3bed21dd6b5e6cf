// The application and the sample host client as real processes under a display: two models
// open two windows that render at once, each is reloaded once, its finished frame is written
// through the application's test switch, and closing the windows tells the clients and ends
// the application. Everything runs in a private folder and is killed if it overstays.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "AppLink.h"
#include "AppSandbox.h"
#include "ChildProcess.h"
#include "client/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::ReadFile;

// Two boxes on a ground plate: a real file for the client's importer.
void writeModel(const fs::path& path) {
  std::ofstream obj(path);
  obj << "mtllib scene.mtl\n";
  auto box = [&](float x0, float y0, float z0, float x1, float y1, float z1, int base, const char* material) {
    obj << "usemtl " << material << "\n";
    for (int i = 0; i < 8; ++i)
      obj << "v " << (i & 1 ? x1 : x0) << " " << (i & 2 ? y1 : y0) << " " << (i & 4 ? z1 : z0) << "\n";
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
      obj << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << " " << base + f[3] << "\n";
  };
  box(-5, -0.1f, -5, 5, 0, 5, 1, "ground");
  box(-1, 0, -1, 1, 2, 1, 9, "red");
  std::ofstream mtl(path.parent_path() / "scene.mtl");
  mtl << "newmtl ground\nKd 0.7 0.7 0.7\nnewmtl red\nKd 0.8 0.1 0.1\n";
}

struct Ppm {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

std::optional<Ppm> readPpm(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  Ppm image;
  int maxValue = 0;
  if (!(file >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255) return std::nullopt;
  file.get();
  image.rgb.resize(size_t{image.width} * image.height * 3);
  if (!file.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size())))
    return std::nullopt;
  return image;
}

TEST(EndToEnd, TwoModelsRenderReloadAndCloseAgainstTheSampleClient) {
  testsupport::AppSandbox sandbox("e2e");
  const fs::path& dir = sandbox.path();
  const fs::path frames = sandbox.frameFolder();
  const std::vector<std::string>& environment = sandbox.environment();
  writeModel(dir / "scene.obj");

  ChildProcess app({OSTREL_APP_EXE, "--test-frame-dir", frames.string(), "--test-reload-once",
                    "--test-close-when-finished"},
                   environment, dir / "app.log");
  ASSERT_TRUE(app.started());
  // Generous: a loaded machine may take long to start a GUI process under Xvfb.
  ASSERT_TRUE(testsupport::ConnectWhenUp(sandbox, app, 60s)) << ReadFile(dir / "app.log");

  {
    // A second instance cannot take the name: it says so and fails instead of running unreachable.
    ChildProcess second({OSTREL_APP_EXE}, environment, dir / "second.log");
    const auto status = second.waitFor(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(ReadFile(dir / "second.log").find("cannot offer its service"), std::string::npos);
  }

  auto client = [&](const std::string& guid) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{OSTREL_CLIENT_EXE, "--model", (dir / "scene.obj").string(), "--guid", guid,
                                 "--store", (dir / ("store-" + guid)).string(), "--script", "send;until-closed"},
        environment, dir / (guid + ".log"));
  };
  auto first = client("first");
  auto second = client("second");
  // until-closed ends with success once the application announced the window's closing.
  EXPECT_EQ(first->waitFor(300s), 0) << ReadFile(dir / "first.log") << ReadFile(dir / "app.log");
  EXPECT_EQ(second->waitFor(300s), 0) << ReadFile(dir / "second.log");
  // The last window closed: the application quits by default, and takes its socket with it.
  EXPECT_EQ(app.waitFor(60s), 0) << ReadFile(dir / "app.log");
  EXPECT_FALSE(fs::exists(sandbox.serviceSocket()));

  for (const std::string guid : {"first", "second"}) {
    SCOPED_TRACE(guid);
    // Frame 1 before the reload, frame 2 after it: rendering resumed with the model sent again.
    for (int n : {1, 2}) {
      const auto image = readPpm(frames / (guid + "-" + std::to_string(n) + ".ppm"));
      ASSERT_TRUE(image.has_value()) << n;
      ASSERT_GT(image->width, 16u);
      // Lit by the sky, not blank: bright enough on average, and not one flat colour.
      double sum = 0;
      uint8_t lowest = 255, highest = 0;
      for (uint8_t v : image->rgb) {
        sum += v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
      EXPECT_GT(sum / static_cast<double>(image->rgb.size()), 20.0);
      EXPECT_GT(highest - lowest, 40);
    }
    // The rendering start wrote the window's settings back into the host's model.
    hostclient::SettingsStore store(dir / ("store-" + guid));
    EXPECT_EQ(store.number("lightFactors.1", -1), 1000.0);
    EXPECT_FLOAT_EQ(store.number("toneMap.1", -1), 1.8f);
  }
}

// However the application ends, its link's socket goes, so that the next start (and a client
// looking for it) never finds a file nobody listens on; a socket a killed one left is taken
// over by the next start.
TEST(EndToEnd, EveryEndRemovesTheLinkSocketAndAKilledOnesIsTakenOver) {
  testsupport::AppSandbox sandbox("e2e-ends");
  const fs::path& dir = sandbox.path();
  struct Ending {
    const char* name;
    std::function<void(ChildProcess& app)> end;
    int status;
  };
  const Ending endings[] = {
      {"SIGTERM", [](ChildProcess& app) { app.sendSignal(SIGTERM); }, 0},
      {"SIGINT", [](ChildProcess& app) { app.sendSignal(SIGINT); }, 0},
      {"the host asks it to quit",
       [&](ChildProcess&) {
         ChildProcess host({OSTREL_CLIENT_EXE, "--store", (dir / "store").string(), "--script", "quit"},
                           sandbox.environment(), dir / "host.log");
         EXPECT_EQ(host.waitFor(60s), 0) << ReadFile(dir / "host.log");
       },
       0},
      {"SIGKILL", [](ChildProcess& app) { app.sendSignal(SIGKILL); }, 128 + SIGKILL},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ChildProcess app({OSTREL_APP_EXE}, sandbox.environment(), dir / "app.log");
    ASSERT_TRUE(testsupport::ConnectWhenUp(sandbox, app, 60s)) << ReadFile(dir / "app.log");
    ending.end(app);
    EXPECT_EQ(app.waitFor(60s), ending.status) << ReadFile(dir / "app.log");
    EXPECT_EQ(fs::exists(sandbox.serviceSocket()), ending.status != 0) << ReadFile(dir / "app.log");
  }
  // The killed one's socket is still there: the next start takes it over.
  ChildProcess app({OSTREL_APP_EXE}, sandbox.environment(), dir / "app.log");
  EXPECT_TRUE(testsupport::ConnectWhenUp(sandbox, app, 60s)) << ReadFile(dir / "app.log");
}

}  // namespace
