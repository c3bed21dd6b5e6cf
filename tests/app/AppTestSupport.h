// Fixtures of the application tests: the plain main loop installed as the process's loop (and
// as the engine's lock-wait hook), captured log lines, defaults and a settings file in a
// private folder, a fake window, and host clients that run on their own thread and loop, as a
// real host's plug-in runs in another process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "hostlink/HXProtocols.h"
#include "app/AppDelegate.h"
#include "app/HXServerObject.h"
#include "client/HostClient.h"
#include "client/SettingsStore.h"
#include "engine/Locks.h"
#include "hostlink/Service.h"
#include "platform/PlainMainLoop.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SystemLog.h"

namespace apptest {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/ostrel-app-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

class FakeWindow : public HalvixWindowView {
 public:
  explicit FakeWindow(PixelSize size) : size_(size) {}
  void display() override { ++displayCount; }
  PixelSize renderViewSize() const override { return size_; }
  void showImage(const RenderedImage& image) override { images.push_back(image); }
  void setFlyMode(bool fly) override { flyMode = fly; }
  void setBlocking(bool on) override { blocking = on; }
  void beginCaptureSheet() override {
    captureSheet = true;
    if (onBeginCaptureSheet) onBeginCaptureSheet();
  }
  void endCaptureSheet() override { captureSheet = false; }
  void stopNavigation() override { ++navigationStops; }
  void resize(PixelSize size) { size_ = size; }

  int displayCount = 0;
  std::vector<RenderedImage> images;
  bool flyMode = false;
  bool blocking = false;
  bool captureSheet = false;
  std::function<void()> onBeginCaptureSheet;  // as a real sheet lays the window out anew
  int navigationStops = 0;

 private:
  PixelSize size_;
};

// A host client's object served on a thread of its own under a service name in `directory`;
// the test side connects and hands the proxy to an HXDocument.
class ClientThread {
 public:
  ClientThread(const std::filesystem::path& directory, std::function<std::shared_ptr<hostlink::ExportedObject>()> make) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([&, make] {
      platform::PlainMainLoop loop;
      loop_ = &loop;
      hostlink::ServiceOptions options;
      options.directory = directory;
      service_ = hostlink::Service::registerName("test.client", make(), options);
      service_->attach(loop);
      ready.set_value();
      loop.run();
      service_.reset();
    });
    started.get();
    hostlink::ServiceOptions options;
    options.directory = directory;
    connection_ = hostlink::connectToService("test.client", options);
  }
  ~ClientThread() {
    connection_.reset();
    loop_->quit();
    thread_.join();
  }
  std::shared_ptr<hostlink::Proxy> proxy() { return connection_->rootProxy(); }
  // Runs `work` on the client's thread and waits for it.
  template <class Work>
  auto onClient(Work work) {
    std::packaged_task<decltype(work())()> task(work);
    auto result = task.get_future();
    loop_->post([&] { task(); });
    return result.get();
  }

 private:
  std::thread thread_;
  platform::PlainMainLoop* loop_ = nullptr;
  std::unique_ptr<hostlink::Service> service_;
  std::shared_ptr<hostlink::Connection> connection_;
};

// The sample host client answering from a settings store in its own folder; it notes the
// selector of every call it answers.
class StoreClient {
 public:
  explicit StoreClient(const std::filesystem::path& directory)
      : store_(directory / "store"),
        client_(store_, [this] { ++reloads_; }),
        thread_(directory, [this] {
          noteCalls(*client_.object());
          return client_.object();
        }) {}
  std::shared_ptr<HXDocument> document(const std::string& guid = "model") {
    return std::make_shared<HXDocument>(thread_.proxy(), guid);
  }
  // Reads or changes the store on the client's thread.
  template <class Work>
  auto withStore(Work work) {
    return thread_.onClient([&] { return work(store_); });
  }
  bool appClosed() { return thread_.onClient([&] { return client_.appClosed(); }); }
  std::optional<HXSICamera> lastCamera() { return thread_.onClient([&] { return client_.lastCamera(); }); }
  std::optional<HXSIDateTime> lastDateTime() { return thread_.onClient([&] { return client_.lastDateTime(); }); }
  int reloads() { return thread_.onClient([&] { return reloads_; }); }
  // The calls that store a setting ("set..."), in the order they came.
  std::vector<std::string> settingWrites() {
    return thread_.onClient([&] {
      std::vector<std::string> writes;
      for (const std::string& selector : calls_)
        if (selector.rfind("set", 0) == 0) writes.push_back(selector);
      return writes;
    });
  }

 private:
  void noteCalls(hostlink::ExportedObject& object) {
    for (const auto& method : hostlink::HXClientProtocol().methods()) {
      const hostlink::ExportedObject::Method* answer = object.method(method.selector);
      if (!answer) continue;
      object.on(method.selector, [this, selector = method.selector, answer = *answer](hostlink::Invocation& call) {
        calls_.push_back(selector);
        return answer(call);
      });
    }
  }

  hostclient::SettingsStore store_;
  hostclient::HostClient client_;
  int reloads_ = 0;                 // client thread
  std::vector<std::string> calls_;  // client thread
  ClientThread thread_;
};

// A host plug-in whose every answer raises.
inline std::shared_ptr<hostlink::ExportedObject> raisingClient() {
  auto object = std::make_shared<hostlink::ExportedObject>(hostlink::HXClientProtocol());
  for (const auto& method : hostlink::HXClientProtocol().methods())
    object->on(method.selector, [](hostlink::Invocation&) -> hostlink::Value { throw std::runtime_error("plug-in bug"); });
  return object;
}

// The engine's parameter lock held on a thread of its own from construction, so that the main
// thread's next engine call waits for it and serves the loop; let go on the loop's next turn.
class ParameterLockHeldUntilServed {
 public:
  explicit ParameterLockHeldUntilServed(platform::PlainMainLoop& loop) {
    std::promise<void> held;
    thread_ = std::thread([&held, release = release_.get_future()] {
      engine::Lock_ChangeParams();
      held.set_value();
      release.wait();
      engine::Unlock_ChangeParams();
    });
    held.get_future().wait();
    loop.post([this] { release_.set_value(); });
  }
  ~ParameterLockHeldUntilServed() { thread_.join(); }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

// The application side: the main loop, captured log lines, defaults and settings file, and
// the model windows' shared services with fake windows.
struct AppFixture : ::testing::Test {
  static constexpr PixelSize kViewSize{8, 6};

  TempDir dir;
  platform::PlainMainLoop loop;
  std::vector<std::string> logLines;
  platform::SystemLogSink previousSink;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<platform::SettingsFile> settingsFile;
  platform::ScriptedDialogs dialogs;
  std::vector<FakeWindow*> windows;  // owned by their controllers

  void SetUp() override {
    platform::setMainLoop(&loop);
    engine::SetServePendingWorkHook([](double seconds) {
      if (!platform::mainLoop() || !platform::mainLoop()->isMainThread()) return false;
      platform::mainLoop()->servePending(seconds);
      return true;
    });
    previousSink = platform::setSystemLogSink([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
    defaults = std::make_unique<platform::UserDefaults>(dir.path / "Defaults.plist");
    AppDelegate::registerDefaults(*defaults);
    settingsFile = std::make_unique<platform::SettingsFile>(dir.path / "OstrelQen Preferences", dir.path / "machine");
    // Few passes keep the tests quick; tests that need other settings write their own.
    writeSettings(1, 2);
  }
  void TearDown() override {
    platform::setSystemLogSink(previousSink);
    engine::SetServePendingWorkHook(nullptr);
    platform::setMainLoop(nullptr);
  }

  void writeSettings(long criteria, long value) {
    static const char* const keys[] = {"Time", "Samples", "AutoParam"};
    std::ofstream file(dir.path / "OstrelQen Preferences");
    file << "[RenderingSettingsDialog/Termination]\nCriteria=" << criteria << "\n";
    if (criteria >= 0 && criteria <= 2) file << keys[criteria] << "=" << value << "\n";
  }

  ModelWindowServices services() {
    ModelWindowServices s;
    s.defaults = defaults.get();
    s.settingsFile = settingsFile.get();
    s.dialogs = &dialogs;
    s.makeWindow = [this](HalvixController& controller) {
      // Windows are made before rendering is prepared, which is when the sky is made.
      useTinySky(controller);
      auto window = std::make_unique<FakeWindow>(kViewSize);
      windows.push_back(window.get());
      return window;
    };
    return s;
  }

  // Serves the loop until `done` holds or a generous bound passes; answers `done`.
  template <class Predicate>
  bool serveUntil(Predicate done, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) loop.servePending(0.01);
    return done();
  }

  bool logged(const std::string& line) {
    std::lock_guard lock(logMutex);
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
  }

  // A tiny sky so that preparing the rendering stays quick.
  static void useTinySky(HalvixController& controller) {
    controller.renderer().renderer()->SetSkyFaceSize(16, 16);
  }

  std::mutex logMutex;
};

}  // namespace apptest
