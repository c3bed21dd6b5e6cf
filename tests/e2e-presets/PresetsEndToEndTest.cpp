// The presets window in the running application under a display, driven from the keyboard
// (xdotool) while the test plays the host: a view, a second view at another camera, a
// key-frame animation and a tour through them, and a camera path imported from a file are
// stored in the host's model in that order; activating each row (Return, as a double-click
// does) takes the camera to where the preset ends, through the places between for paths; the
// application quits and is opened again on the same model without rewriting the store.
// An animation advances on finished frames only, so the paths last several times as long as
// the first frame took: on a loaded machine they take longer rather than jump to their end.
#include <gtest/gtest.h>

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

#include "AppLink.h"
#include "AppSandbox.h"
#include "ChildProcess.h"
#include "ServedLoop.h"
#include "hostlink/HXProtocols.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/HostModel.h"
#include "client/ModelSender.h"
#include "platform/PlainMainLoop.h"
#include "presets/Preset.h"
#include "presets/PresetRecord.h"
#include "presets/PresetText.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ReadFile;

const std::string kGuid = "presets";
// Key-frame animations move at this many inches a second (the name sheet's default speed).
constexpr float kCameraSpeed = 25;
// Keys of an imported camera path are this far apart.
constexpr double kImportedKeySeconds = 0.5;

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
  // collects the cameras of the frames on the way. `seconds` beyond the usual wait.
  bool WaitForCameraAt(const Point& where, int since, std::vector<Point>* onTheWay = nullptr, double seconds = 0) {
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
        120 + seconds);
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
    connection_ = testsupport::ConnectWhenUp(sandbox_, *app_, std::chrono::seconds(60));
    ASSERT_TRUE(connection_) << ReadFile(log_);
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
    const auto sent = std::chrono::steady_clock::now();
    hostclient::sendModel(*server_, kGuid, model_, false);
    ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() >= 1; }, 120)) << ReadFile(log_);
    firstFrameSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();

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
  // The windows named `title` that show, one a line (none: empty); nothing when the search
  // failed: it fails outright when a window goes while it walks the window tree, as the open
  // panel's do while it closes.
  std::optional<std::string> ShownWindows(const std::string& title) {
    std::string failure;
    const auto found = testsupport::RunXdotool(loop_, sandbox_, {"search", "--onlyvisible", "--name", title}, &failure);
    if (found) return found;
    if (failure == "xdotool failed: ") return std::string();  // its silent "none found"
    return std::nullopt;
  }
  // Gives the keyboard to the window named `title` once it is up: a key typed before a new
  // window has it goes to the one behind (a Return that plays a row, a letter in a name).
  void FocusNewWindow(const std::string& title, std::string* focused = nullptr) {
    std::string window;
    ServeUntil(
        [&] {
          const std::string found = ShownWindows(title).value_or("");
          window = found.substr(0, found.find('\n'));
          return !window.empty();
        },
        60);
    ASSERT_FALSE(window.empty()) << "no window " << title << " showed";
    Xdotool({"windowfocus", "--sync", window});
    if (focused) *focused = window;
  }
  bool HasKeyboard(const std::string& window) {
    const auto focus = testsupport::RunXdotool(loop_, sandbox_, {"getwindowfocus"}, nullptr);
    return focus && focus->substr(0, focus->find('\n')) == window;
  }
  bool LosesKeyboard(const std::string& window, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (HasKeyboard(window))
      if (std::chrono::steady_clock::now() > until) return false;
    return true;
  }
  // Confirms the open panel `panel` with the path typed into it. The panel shows before it acts
  // on a typed location: a Return in its first moments is dropped (under load, one 0.6 s after
  // it showed was, one 3 s after was not), and it stays up as if nothing had been pressed.
  // Return goes again only while the panel still has the keyboard, so no Return can reach the
  // window that comes after it; a Return it takes closes it within a file query.
  void ConfirmOpenPanel(const std::string& panel) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Keys({"Return"});
      if (HasFatalFailure() || LosesKeyboard(panel, 10)) return;
    }
    FAIL() << "the open panel took none of three Returns";
  }
  // Serves until no window named `title` shows.
  bool WaitUntilGone(const std::string& title) {
    return ServeUntil(
        [&] {
          const auto shown = ShownWindows(title);
          return shown && shown->empty();
        },
        60);
  }
  // Confirms the name sheet with its proposed name once it is up and has the keyboard, and
  // waits until it has gone. The preset is stored while the sheet still shows, and until it has
  // gone the other windows take no input: a click that should give the table the keyboard is
  // dropped, and the keys meant for the table's rows go elsewhere.
  void ConfirmNameSheet() {
    FocusNewWindow("^New Preset$");
    if (HasFatalFailure()) return;
    Keys({"Return"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntilGone("^New Preset$")) << "the name sheet stayed up";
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
  double firstFrameSeconds_ = 0;  // from sending the model to the first finished frame
};

TEST_F(PresetsEndToEnd, PresetsMadeInTheWindowAreStoredInOrderPlayAndSurviveAReopen) {
  // Paths that take long enough for several frames to finish on the way (16 s at least, and
  // three times the first frame's time, which also built the sky): the key-frame animation
  // from View1 to View2, and the file's path, 64 inches long with keys half a second apart.
  std::ofstream(sandbox_.path() / "config" / "OstrelQen" / "Defaults.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      << "<key>PresetCreation_CameraSpeed</key><real>" << kCameraSpeed << "</real></dict></plist>\n";

  OpenModel();
  if (HasFatalFailure()) return;
  const double pathSeconds = std::max(16.0, 3 * firstFrameSeconds_);
  const Point here{model_.camera.eye.x, model_.camera.eye.y, model_.camera.eye.z};
  const float alongX = kCameraSpeed * static_cast<float>(pathSeconds);
  const Point there{here.x + alongX, here.y, here.z};
  const Point pathEnd{here.x - 50, here.y + 40, here.z};
  const fs::path pathFile = sandbox_.path() / "walk.csv";
  {
    std::ofstream file(pathFile);
    file << "# eye, target\n";
    const int intervals = static_cast<int>(std::ceil(pathSeconds / kImportedKeySeconds));
    for (int k = 0; k <= intervals; ++k) {
      const float f = static_cast<float>(k) / static_cast<float>(intervals);
      file << here.x + f * (pathEnd.x - here.x) << "," << here.y + f * (pathEnd.y - here.y) << "," << here.z
           << ",0,0,30\n";
    }
  }

  // A view where the host's camera is, then one a path's length along x.
  Keys({"ctrl+n"});
  ConfirmNameSheet();
  ASSERT_TRUE(WaitForStoredPresets(1)) << ReadFile(log_);
  HXSICamera moved = model_.camera;
  moved.eye.x += alongX;
  moved.target.x += alongX;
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
  std::string openPanel;
  FocusNewWindow("^Choose a file to import$", &openPanel);
  if (HasFatalFailure()) return;
  Xdotool({"type", "--delay", "20", pathFile.string()});
  ConfirmOpenPanel(openPanel);
  if (HasFatalFailure()) return;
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
    const bool arrived = WaitForCameraAt(play.end, frames, &cameras, pathSeconds);
    EXPECT_TRUE(ServeUntil([&] { return dateReports_ > reports; }, 120 + pathSeconds)) << "the animation did not end";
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
