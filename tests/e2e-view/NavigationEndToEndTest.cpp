// Navigation in the running application under a display: synthetic key and mouse events
// (xdotool) move the camera of a model window, holding a button keeps the window in its fast
// preview, and with the camera link on the host client hears of each movement once and its
// echo does not move the camera back. The test plays the host client itself, in a private
// runtime folder; everything it starts is killed if it overstays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppLink.h"
#include "AppSandbox.h"
#include "ChildProcess.h"
#include "hostlink/HXProtocols.h"
#include "hostlink/RecordCoding.h"
#include "ServedLoop.h"
#include "client/HXServerProxy.h"
#include "client/HostClient.h"
#include "client/HostModel.h"
#include "client/ModelSender.h"
#include "platform/PlainMainLoop.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ReadFile;

const std::string kGuid = "walk";

class NavigationEndToEnd : public ::testing::Test {
 protected:
  // Serves the client's side of the link until `done` or the limit.
  bool ServeUntil(const std::function<bool()>& done, double seconds) {
    return testsupport::ServeUntil(loop_, done, seconds);
  }
  void Serve(double seconds) {
    ServeUntil([] { return false; }, seconds);
  }

  // Keeps a key or button held for `seconds` of the application's own time. The render view
  // moves by the time between its steps, a tenth of a second at most after a stall, and reads
  // the held button from the display when it steps: an application that stalls (a loaded
  // machine) sees less of a hold than the wall clock says, and none of what it missed before
  // the release. So the hold goes on until the application has answered on its main loop for
  // that long, each answer counting the time since the one before, at most a tenth of a second.
  void Hold(double seconds) {
    double counted = 0;
    auto last = std::chrono::steady_clock::now();
    while (counted < seconds) {
      server_->isCached(kGuid, 0);
      const auto now = std::chrono::steady_clock::now();
      counted += std::min(std::chrono::duration<double>(now - last).count(), 0.1);
      last = now;
      Serve(0.02);
    }
  }

  // Runs xdotool to its end while the link keeps being served (the application calls the
  // client back in the middle of a movement). Answers its output.
  std::string Xdotool(const std::vector<std::string>& args) {
    std::string failure;
    const auto output = testsupport::RunXdotool(loop_, sandbox_, args, &failure);
    EXPECT_TRUE(output.has_value()) << failure;
    return output.value_or("");
  }

  size_t FinishedFrames() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(frames_))
      if (entry.path().extension() == ".ppm") ++count;
    return count;
  }

  // The application with one model window open and its first rendering finished.
  void OpenModelWindow() {
    // The window opens with its camera link on, whichever control holds the focus.
    app_.emplace(std::vector<std::string>{OSTREL_APP_EXE, "--test-frame-dir", frames_.string(), "--test-camera-linked"},
                 sandbox_.environment(), log_);
    ASSERT_TRUE(app_->started());
    connection_ = testsupport::ConnectWhenUp(sandbox_, *app_, std::chrono::seconds(60));
    ASSERT_TRUE(connection_) << ReadFile(log_);
    connection_->attach(loop_);
    server_.emplace(connection_->rootProxy());
    store_.emplace(sandbox_.path() / "store");
    model_ = hostclient::sampleScene();
    client_.emplace(*store_, [this] { loop_.post([this] { hostclient::sendModel(*server_, kGuid, model_, true); }); });
    client_->setCurrentView(model_.camera, model_.sun);
    client_->object()->on("cameraChanged:", [this](hostlink::Invocation& call) -> hostlink::Value {
      reports_.push_back(hostlink::decodeRecord<HXSICamera>(call.arg(0)));
      // A host sets its own camera from the report and its camera observer answers at once,
      // while the application still waits for this call.
      if (echo_) server_->setCamera(kGuid, *echo_, false, 0, 1, false);
      return hostlink::Void{};
    });
    const hostlink::ObjectRef self = connection_->exportObject(client_->object());
    ASSERT_EQ(server_->initRendererForClient(kGuid, self, hostlink::kHXProtocolVersion), hostlink::kHXHandshakeAccepted);
    hostclient::sendModel(*server_, kGuid, model_, false);
    ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() >= 1; }, 120)) << ReadFile(log_);

    const std::string found = Xdotool({"search", "--sync", "--onlyvisible", "--class", "OstrelQen"});
    window_ = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window_.empty());
    Xdotool({"windowfocus", "--sync", window_});
  }

  // Moves the pointer over the middle of the render view; returns once the display has it there.
  void PointAtView(int dx = 0, int dy = 0) {
    Xdotool({"mousemove", "--sync", "--window", window_, std::to_string(480 + dx), std::to_string(330 + dy)});
  }

  testsupport::AppSandbox sandbox_{"e2e-view"};
  const fs::path frames_ = sandbox_.frameFolder();
  const fs::path log_ = sandbox_.path() / "app.log";
  platform::PlainMainLoop loop_;
  std::optional<ChildProcess> app_;
  std::shared_ptr<hostlink::Connection> connection_;
  std::optional<hostclient::HXServerProxy> server_;
  std::optional<hostclient::SettingsStore> store_;
  hostclient::HostModel model_;
  std::optional<hostclient::HostClient> client_;
  std::vector<HXSICamera> reports_;
  std::optional<HXSICamera> echo_;  // sent back from inside each report when set
  std::string window_;
};


// Width and height of a binary PPM, read from its header.
std::pair<uint32_t, uint32_t> PpmSize(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  uint32_t width = 0, height = 0;
  file >> magic >> width >> height;
  return {width, height};
}

float Distance(const HXSIVector3& a, const HXSIVector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(NavigationEndToEnd, KeysAndMouseMoveTheCameraAndTheLinkedHostHearsEachMovementOnce) {
  OpenModelWindow();
  if (HasFatalFailure()) return;
  const HXSICamera start = model_.camera;  // eye (0, -90, 60) looking along +Y, slightly down

  PointAtView();
  // A click is a movement of its own: with the link on it is reported, and it moves nothing.
  Xdotool({"click", "1"});
  ASSERT_TRUE(ServeUntil([&] { return !reports_.empty(); }, 10)) << "the click was not reported";
  EXPECT_LT(Distance(reports_.back().eye, start.eye), 1e-3f);

  // "w" held for about half a second walks forward at 50 inches a second. The host's echo of
  // the report carries its camera from before the walk, so that it would show if the
  // application took it: the skip mark must swallow it.
  echo_ = start;
  size_t framesBefore = FinishedFrames();
  Xdotool({"keydown", "w"});
  Hold(0.5);
  Xdotool({"keyup", "w"});
  ASSERT_TRUE(ServeUntil([&] { return reports_.size() == 2; }, 10));
  const HXSICamera walked = reports_.back();
  EXPECT_GT(walked.eye.y - start.eye.y, 10.0f);
  EXPECT_NEAR(walked.eye.x, start.eye.x, 1e-3f);
  EXPECT_NEAR(walked.eye.z, start.eye.z, 1e-3f);
  ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() > framesBefore; }, 60));

  // The next movement goes on from where the walk ended, not from the echoed camera.
  echo_.reset();
  framesBefore = FinishedFrames();
  Xdotool({"keydown", "d"});
  Hold(0.3);
  Xdotool({"keyup", "d"});
  ASSERT_TRUE(ServeUntil([&] { return reports_.size() == 3; }, 10));
  const HXSICamera sidestepped = reports_.back();
  EXPECT_GT(sidestepped.eye.x - walked.eye.x, 5.0f);  // right of a view along +Y is +X
  EXPECT_NEAR(sidestepped.eye.y, walked.eye.y, 1e-2f);
  ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() > framesBefore; }, 60));

  // Holding the left button keeps the fast preview on: two passes would finish a still
  // rendering within this time, the preview never finishes.
  framesBefore = FinishedFrames();
  Xdotool({"mousedown", "1"});
  Serve(2.5);
  EXPECT_EQ(FinishedFrames(), framesBefore);
  // Dragging above the press point drives forward.
  PointAtView(0, -80);
  Hold(0.5);
  Xdotool({"mouseup", "1"});
  ASSERT_TRUE(ServeUntil([&] { return reports_.size() == 4; }, 10));
  EXPECT_GT(reports_.back().eye.y - sidestepped.eye.y, 5.0f);
  // Released: full size again, and the rendering finishes.
  ASSERT_TRUE(ServeUntil([&] { return FinishedFrames() > framesBefore; }, 60)) << ReadFile(log_);
  const auto [width, height] = PpmSize(frames_ / (kGuid + "-" + std::to_string(FinishedFrames()) + ".ppm"));
  EXPECT_GT(width, 600u);
  EXPECT_GT(height, 300u);

  // Each movement was reported once; nothing more arrives afterwards.
  Serve(1.0);
  EXPECT_EQ(reports_.size(), 4u);
}

}  // namespace
