// The application and the sample host client as real processes under a display: two models
// open two windows that render at once, each is reloaded once, its finished frame is written
// through the application's test switch, and closing the windows tells the clients and ends
// the application. Everything runs in a private folder and is killed if it overstays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "HXIPC/HXProtocols.h"
#include "client/SettingsStore.h"
#include "link/Service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/ostrel-e2e-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A child process that is killed if the test leaves before it ended.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& output) {
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    EXPECT_EQ(posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the child ended within `limit`, else nothing.
  std::optional<int> waitFor(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else std::this_thread::sleep_for(50ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string readAll(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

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
  TempDir dir;
  const fs::path run = dir.path / "run", config = dir.path / "config", frames = dir.path / "frames";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(config / "OstrelQen");
  fs::create_directories(frames);
  // Two passes per rendering keep the test short.
  std::ofstream(config / "OstrelQen" / "OstrelQen Preferences") << "[RenderingSettingsDialog/Termination]\nCriteria=1\nSamples=2\n";
  writeModel(dir.path / "scene.obj");

  std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + run.string(), "XDG_CONFIG_HOME=" + config.string(),
                                          "HOME=" + dir.path.string(), "NO_AT_BRIDGE=1", "LP_NUM_THREADS=2"};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH"})
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);

  Child app({OSTREL_APP_EXE, "--test-frame-dir", frames.string(), "--test-reload-once", "--test-close-when-finished"},
            environment, dir.path / "app.log");
  const fs::path socket =
      hostlink::socketPathFor((run / "ostrel-link").string(), hostlink::HXServiceName(getuid()));
  for (int i = 0; i < 400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(socket)) << readAll(dir.path / "app.log");

  {
    // A second instance cannot take the name: it says so and fails instead of running unreachable.
    Child second({OSTREL_APP_EXE}, environment, dir.path / "second.log");
    const auto status = second.waitFor(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(readAll(dir.path / "second.log").find("cannot offer its service"), std::string::npos);
  }

  auto client = [&](const std::string& guid) {
    return std::make_unique<Child>(
        std::vector<std::string>{OSTREL_CLIENT_EXE, "--model", (dir.path / "scene.obj").string(), "--guid", guid,
                                 "--store", (dir.path / ("store-" + guid)).string(), "--script", "send;until-closed"},
        environment, dir.path / (guid + ".log"));
  };
  auto first = client("first");
  auto second = client("second");
  // until-closed ends with success once the application announced the window's closing.
  EXPECT_EQ(first->waitFor(300s), 0) << readAll(dir.path / "first.log") << readAll(dir.path / "app.log");
  EXPECT_EQ(second->waitFor(300s), 0) << readAll(dir.path / "second.log");
  // The last window closed: the application quits by default.
  EXPECT_EQ(app.waitFor(60s), 0) << readAll(dir.path / "app.log");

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
    hostclient::SettingsStore store(dir.path / ("store-" + guid));
    EXPECT_EQ(store.number("lightFactors.1", -1), 1000.0);
    EXPECT_EQ(store.number("toneMap.1", -1), 1.0f);
  }
}

}  // namespace
