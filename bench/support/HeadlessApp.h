// The application core as benchmarks run it, without a toolkit: a private folder with the
// defaults and a settings file whose termination keeps the engine rendering, the plain main
// loop installed as the process's loop and as the engine's lock-wait hook, and model windows
// that only count the frames they are shown.
#pragma once

#include <unistd.h>
#include <wx/init.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/HalvixController.h"
#include "engine/Locks.h"
#include "platform/PlainMainLoop.h"

namespace benchapp {

class CountingWindow final : public HalvixWindowView {
 public:
  explicit CountingWindow(PixelSize size) : size_(size) {}
  void display() override {}
  PixelSize renderViewSize() const override { return size_; }
  void showImage(const RenderedImage& image) override {
    ++shown;
    // A window's first frames are a first look at a fraction of its size.
    if (image.width == size_.width && image.height == size_.height) ++shownFullSize;
  }
  void setFlyMode(bool) override {}
  void setBlocking(bool) override {}
  void beginCaptureSheet() override {}
  void endCaptureSheet() override {}
  void stopNavigation() override {}
  int64_t shown = 0;
  int64_t shownFullSize = 0;

 private:
  PixelSize size_;
};

// The settings file is wx's file configuration, which wants an application object: the
// folder and wx come first.
struct PrivateFolder {
  std::filesystem::path path;
  explicit PrivateFolder(const std::string& name) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    path = mkdtemp(pattern.data());
    // Far more samples than a benchmark lasts: the engine renders throughout.
    std::ofstream(path / "settings") << "[RenderingSettingsDialog/Termination]\nCriteria=1\nSamples=100000\n";
  }
  ~PrivateFolder() { std::filesystem::remove_all(path); }
};

class HeadlessApp {
 public:
  explicit HeadlessApp(const std::string& name)
      : folder_(name), defaults_(folder_.path / "Defaults.plist"),
        settingsFile_(folder_.path / "settings", folder_.path / "machine") {
    platform::setMainLoop(&loop);
    engine::SetServePendingWorkHook([](double seconds) { return platform::servePendingIfMainThread(seconds); });
    AppDelegate::registerDefaults(defaults_);
  }
  ~HeadlessApp() {
    engine::SetServePendingWorkHook(nullptr);
    platform::setMainLoop(nullptr);
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  const std::filesystem::path& folder() const { return folder_.path; }
  platform::UserDefaults& defaults() { return defaults_; }

  // Every model window is a CountingWindow of `size`, handed to `opened` with its controller
  // as it is made (before rendering is prepared, which is when the sky is made).
  ModelWindowServices services(PixelSize size, std::function<void(HalvixController&, CountingWindow&)> opened) {
    ModelWindowServices services;
    services.defaults = &defaults_;
    services.settingsFile = &settingsFile_;
    services.makeWindow = [size, opened](HalvixController& controller) {
      auto window = std::make_unique<CountingWindow>(size);
      opened(controller, *window);
      return window;
    };
    return services;
  }

  platform::PlainMainLoop loop;

 private:
  PrivateFolder folder_;
  wxInitializer wx_;
  platform::UserDefaults defaults_;
  platform::SettingsFile settingsFile_;
};

}  // namespace benchapp
