// The presets window in the running application under a display, driven from the keyboard
// (xdotool) while the test plays the host: a view, a second view at another camera, a
// key-frame animation and a tour through them, and a camera path imported from a file are
// stored in the host's model in that order; activating each row (Return, as a double-click
// does) takes the camera to where the preset ends, through the places between for paths; the
// application quits and is opened again on the same model without rewriting the store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppSandbox.h"
#include "ChildProcess.h"
#include "ServedLoop.h"
#include "hostlink/HXProtocols.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/HostModel.h"
#include "client/ModelSender.h"
#include "hostlink/Service.h"
#include "platform/PlainMainLoop.h"
#include "presets/Preset.h"
#include "presets/PresetRecord.h"
#include "presets/PresetText.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ReadFile;

const std::string kGuid = "presets";

struct Point {
  float x = 0, y = 0, z = 0;
};

float Distance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Strictly between `from` and `to`: on the straight line joining them, near neither end.
bool Between(const Point& p, const Point& from, const Point& to) {
  const float length = Distance(from, to);
  return Distance(p, from) > 1.0f && Distance(p, to) > 1.0f &&
         Distance(p, from) + Distance(p, to) < length + 0.5f;
}

class PresetsEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override { CloseLink(); }

  bool ServeUntil(const std::function<bool()>& done, double seconds) {
    return testsupport::ServeUntil(loop_, done, seconds);
  }
  void Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::string failure;
    const auto said = testsupport::RunXdotool(loop_, sandbox_, args, &failure);
    ASSERT_TRUE(said.has_value()) << failure;
    if (output) *output = *said;
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--delay", "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdotool(args);
  }

  // The camera of the latest finished frame, and how many frames have finished.
  int FinishedFrames() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(frames_))
      if (entry.path().extension() == ".camera") ++count;
    return count;
  }
  std::optional<Point> CameraOfFrame(int n) const {
    std::ifstream file(frames_ / (kGuid + "-" + std::to_string(n) + ".camera"));
    Point p;
    if (!(file >> p.x >> p.y >> p.z)) return std::nullopt;
    return p;
  }
  // Serves until a finished frame after `since` shows the camera within an inch of `where`;
  // collects the cameras of the frames on the way.
  bool WaitForCameraAt(const Point& where, int since, std::vector<Point>* onTheWay = nullptr) {
    int seen = since;
    return ServeUntil(
        [&] {
          for (; seen < FinishedFrames(); ++seen) {
            const auto camera = CameraOfFrame(seen + 1);
            if (!camera) return false;  // still being written
            if (onTheWay) onTheWay->push_back(*camera);
            if (Distance(*camera, where) < 1.0f) return true;
          }
          return false;
        },
        120);
  }

  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const std::string& guid : store_->presetOrder().value_or(std::vector<std::string>{})) {
      const auto bytes = store_->buffer("preset_" + guid);
      const auto read = bytes ? ReadPresetRecord(bytes->data(), bytes->size()) : PresetReadResult{};
      names.push_back(read.preset ? Utf8Of(read.preset->name) : "?");
    }
    return names;
  }
  bool WaitForStoredPresets(size_t count) {
    return ServeUntil([&] { return store_->presetOrder().value_or(std::vector<std::string>{}).size() == count; }, 60);
  }

  // The application with the model's window open, its first rendering finished, and the
  // presets window focused with the keyboard in its table.
  void OpenModel() {
    fs::remove_all(frames_);
    fs::create_directories(frames_);
    app_.emplace(std::vector<std::string>{OSTREL_APP_EXE, "--test-frame-dir", frames_.string(), "--test-camera-linked",
                                          "--test-show-presets"},
                 sandbox_.environment(), log_);
    ASSERT_TRUE(app_->started());
    ASSERT_TRUE(ServeUntil([&] { return fs::exists(sandbox_.serviceSocket()) || app_->poll(); }, 60)) << ReadFile(log_);
    hostlink::ServiceOptions options;
    options.directory = sandbox_.linkFolder().string();
    connection_ = hostlink::connectToService(hostlink::HXServiceName(getuid()), options);
    connection_->attach(loop_);
    server_.emplace(connection_->rootProxy());
    client_.emplace(*store_, [] {});
    client_->setCurrentView(model_.camera, model_.sun);
    // The window reports the date once an animation has ended: that is when the next preset
    // may be played.
    client_->object()->on("dateTimeChanged:", [this](hostlink::Invocation&) -> hostlink::Value {
      ++dateReports_;
      return hostlink::Void{};
    });
    const hostlink::ObjectRef self = connection_->exportObject(client_->object());
    ASSERT_EQ(server_->initRendererForClient(kGuid, self, hostlink::kHXProtocolVersion), hostlink::kHXHandshakeAccepted);
    hostclient::sendModel(*server_, kGuid, model_, false);
    ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() >= 1; }, 120)) << ReadFile(log_);

    std::string found;
    Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Presets$"}, &found);
    presetsWindow_ = found.substr(0, found.find('\n'));
    ASSERT_FALSE(presetsWindow_.empty());
    FocusTable();
  }
  // A click below the rows: the table takes the keyboard and nothing is selected.
  void FocusTable() {
    // Without a window manager the model window may lie over it.
    Xdotool({"windowraise", presetsWindow_});
    Xdotool({"windowfocus", "--sync", presetsWindow_});
    Xdotool({"mousemove", "--window", presetsWindow_, "170", "300", "click", "1"});
  }
  // Confirms the name sheet with its proposed name once it is up.
  void ConfirmNameSheet() {
    Xdotool({"search", "--sync", "--onlyvisible", "--name", "^New Preset$"});
    Keys({"Return"});
  }
  void Quit() {
    try {
      server_->quitApp();
    } catch (const std::exception&) {
      // The application may end before its answer is out.
    }
    ASSERT_TRUE(ServeUntil([&] { return app_->poll().has_value(); }, 60)) << ReadFile(log_);
    EXPECT_EQ(app_->poll().value_or(-1), 0) << ReadFile(log_);
    CloseLink();
  }
  void CloseLink() {
    client_.reset();
    server_.reset();
    connection_.reset();
  }

  testsupport::AppSandbox sandbox_{"e2e-presets"};
  const fs::path frames_ = sandbox_.frameFolder();
  const fs::path log_ = sandbox_.path() / "app.log";
  platform::PlainMainLoop loop_;
  std::optional<ChildProcess> app_;
  std::shared_ptr<hostlink::Connection> connection_;
  std::optional<hostclient::HXServerProxy> server_;
  std::optional<hostclient::SettingsStore> store_{sandbox_.path() / "store"};
  hostclient::HostModel model_ = hostclient::sampleScene();
  std::optional<hostclient::HostClient> client_;
  std::string presetsWindow_;
  int dateReports_ = 0;
};

TEST_F(PresetsEndToEnd, PresetsMadeInTheWindowAreStoredInOrderPlayAndSurviveAReopen) {
  const Point here{model_.camera.eye.x, model_.camera.eye.y, model_.camera.eye.z};
  const Point there{here.x + 400, here.y, here.z};
  const Point pathEnd{here.x - 50, here.y + 40, here.z};
  // Paths that take long enough for several frames to finish on the way, however slowly a
  // loaded machine renders: key-frame animations move at 25 inches a second (400 inches, 16
  // s), and the file's path has 33 keys half a second apart.
  std::ofstream(sandbox_.path() / "config" / "OstrelQen" / "Defaults.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      << "<key>PresetCreation_CameraSpeed</key><real>25</real></dict></plist>\n";
  const fs::path pathFile = sandbox_.path() / "walk.csv";
  {
    std::ofstream file(pathFile);
    file << "# eye, target\n";
    for (int k = 0; k <= 32; ++k) {
      const float f = k / 32.0f;
      file << here.x + f * (pathEnd.x - here.x) << "," << here.y + f * (pathEnd.y - here.y) << "," << here.z
           << ",0,0,30\n";
    }
  }

  OpenModel();
  if (HasFatalFailure()) return;

  // A view where the host's camera is, then one 400 inches along x.
  Keys({"ctrl+n"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(1)) << ReadFile(log_);
  HXSICamera moved = model_.camera;
  moved.eye.x += 400;
  moved.target.x += 400;
  int frames = FinishedFrames();
  server_->setCamera(kGuid, moved, false, 0, 1, false);
  ASSERT_TRUE(WaitForCameraAt(there, frames)) << ReadFile(log_);
  Keys({"ctrl+n"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(2));

  // A key-frame animation through both views, then a tour through them.
  FocusTable();
  Keys({"Home", "shift+End", "ctrl+k"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(3));
  FocusTable();
  Keys({"Home", "shift+Down", "ctrl+t"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(4));

  // The file, chosen in the open panel by typing its path.
  Keys({"ctrl+i"});
  Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Choose a file to import$"});
  Xdotool({"type", "--delay", "20", pathFile.string()});
  Keys({"Return"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(5));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"View1", "View2", "Path1", "Path2", "Path3"}));
  const std::vector<std::string> order = store_->presetOrder().value_or(std::vector<std::string>{});

  // Each row, activated from the keyboard, ends where its preset ends: the views at once, the
  // paths after passing the places between.
  struct Play {
    std::vector<std::string> keys;
    Point end;
    bool isPath;  // from `here`, passing the places between (slow enough to see them)
  };
  const Play plays[] = {
      {{"Home", "Return"}, here, false},                                   // View1
      {{"Home", "Down", "Return"}, there, false},                          // View2
      {{"Home", "Down", "Down", "Return"}, there, true},                   // Path1, View1 to View2
      {{"Home", "Return"}, here, false},                                   // View1
      {{"Home", "Down", "Down", "Down", "Return"}, there, false},          // Path2, the tour: stays, one 2 s move
      {{"Home", "Down", "Down", "Down", "Down", "Return"}, pathEnd, true},  // Path3, from the file
  };
  for (const Play& play : plays) {
    SCOPED_TRACE(::testing::PrintToString(play.keys));
    frames = FinishedFrames();
    const int reports = dateReports_;
    std::vector<Point> cameras;
    FocusTable();
    Keys(play.keys);
    const bool arrived = WaitForCameraAt(play.end, frames, &cameras);
    EXPECT_TRUE(ServeUntil([&] { return dateReports_ > reports; }, 120)) << "the animation did not end";
    std::ostringstream seen;
    for (const Point& p : cameras) seen << "(" << p.x << " " << p.y << " " << p.z << ") ";
    ASSERT_TRUE(arrived) << "cameras: " << seen.str() << "\n" << ReadFile(log_);
    if (play.isPath) {
      const bool between = std::any_of(cameras.begin(), cameras.end(), [&](const Point& p) {
        return Between(p, here, play.end);
      });
      EXPECT_TRUE(between) << "the path jumped to its end: " << seen.str();
    }
  }
  Quit();
  if (HasFatalFailure()) return;
  OpenModel();
  if (HasFatalFailure()) return;
  // Opening read the presets and rewrote nothing.
  EXPECT_EQ(store_->presetOrder(), order);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"View1", "View2", "Path1", "Path2", "Path3"}));

  Quit();
}

}  // namespace
