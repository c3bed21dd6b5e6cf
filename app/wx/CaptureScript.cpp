#include "CaptureScript.h"

#include <cstdio>

#include "app/CaptureSettings.h"
#include "platform/MainLoop.h"

CaptureScript::CaptureScript(HalvixController& controller, platform::ScriptedDialogs& dialogs,
                             const platform::UserDefaults& defaults, std::filesystem::path folder,
                             std::function<void(const std::filesystem::path&)> writeShownFrame,
                             std::function<void()> close)
    : controller_(controller),
      dialogs_(dialogs),
      defaults_(defaults),
      folder_(std::move(folder)),
      writeShownFrame_(std::move(writeShownFrame)),
      close_(std::move(close)) {
  capturing_ = controller.isCapturingImage.subscribe([this](bool capturing) {
    if (!capturing) captureEnded();
  });
}

void CaptureScript::capture(const std::string& name, size_t sizeMode, const std::string& panoramaWidth) {
  platform::SavePanelResult answer{folder_ / name, 0, captureAccessory(defaults_)};
  answer.accessory[CaptureAccessory_Size].selected = sizeMode;
  answer.accessory[CaptureAccessory_Width].text = "640";
  answer.accessory[CaptureAccessory_Height].text = "480";
  answer.accessory[CaptureAccessory_PanoramaWidth].text = panoramaWidth;
  answer.accessory[CaptureAccessory_Format].selected = 0;  // PNG
  dialogs_.answerSavePanel(answer);
  // After the status update or frame that led here has run its course.
  std::weak_ptr<HalvixController> controller = controller_.weak_from_this();
  platform::mainLoop()->post([controller] {
    if (auto alive = controller.lock()) alive->captureImage();
  });
}

void CaptureScript::frameShown() {
  if (step_ == Step::WaitingForView) viewShownSinceCapture_ = true;
}

void CaptureScript::renderingFinished() {
  reportAlerts();
  if (step_ == Step::WaitingForFirstFrame) {
    step_ = Step::CapturingStill;
    capture("capture", 1, "4096");
  } else if (step_ == Step::WaitingForView && viewShownSinceCapture_) {
    step_ = Step::Done;
    writeShownFrame_(folder_ / "shown.ppm");
    dialogs_.answerSavePanel(platform::SavePanelResult{folder_ / "screen", 0});
    controller_.screenCapture();
    reportAlerts();
    close_();
  }
}

void CaptureScript::captureEnded() {
  reportAlerts();
  if (step_ == Step::CapturingStill) {
    step_ = Step::CapturingPanorama;
    capture("panorama", 2, "1024");
  } else if (step_ == Step::CapturingPanorama) {
    step_ = Step::WaitingForView;
  }
}

void CaptureScript::reportAlerts() {
  const auto& alerts = dialogs_.alerts();
  for (; alertsReported_ < alerts.size(); ++alertsReported_)
    std::fprintf(stderr, "capture script: unexpected alert \"%s\" (%s)\n", alerts[alertsReported_].message.c_str(),
                 alerts[alertsReported_].informativeText.c_str());
}
