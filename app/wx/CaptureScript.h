// A test switch's script for one model window (--test-capture-dir): once the first rendering
// has finished it captures a 640 x 480 image (capture.png), then a 1024 x 512 panorama
// (panorama.png); once the window shows its own view again it writes that frame (shown.ppm),
// takes a screen capture of it (screen.png) and closes the window. The save panels are
// answered from the script; an alert nobody expected is reported on standard error.
#pragma once

#include <filesystem>
#include <functional>

#include "app/HalvixController.h"
#include "platform/ScriptedDialogs.h"

class CaptureScript {
 public:
  // `writeShownFrame` writes a frame the window showed; `close` closes the window.
  CaptureScript(HalvixController& controller, platform::ScriptedDialogs& dialogs, const platform::UserDefaults& defaults,
                std::filesystem::path folder,
                std::function<void(const std::filesystem::path&)> writeShownFrame, std::function<void()> close);

  // The window showed a frame.
  void frameShown();
  // A rendering finished; the script's next step may follow.
  void renderingFinished();

 private:
  enum class Step { WaitingForFirstFrame, CapturingStill, CapturingPanorama, WaitingForView, Done };
  void captureEnded();
  void capture(const std::string& name, size_t sizeMode, const std::string& panoramaWidth);
  void reportAlerts();

  HalvixController& controller_;
  platform::ScriptedDialogs& dialogs_;
  const platform::UserDefaults& defaults_;
  std::filesystem::path folder_;
  std::function<void(const std::filesystem::path&)> writeShownFrame_;
  std::function<void()> close_;
  Step step_ = Step::WaitingForFirstFrame;
  size_t alertsReported_ = 0;
  // The capture's own "finished" status may come after the capture has ended; the view's
  // rendering has finished only once the view has shown a frame again.
  bool viewShownSinceCapture_ = false;
  platform::Subscription capturing_;
};
