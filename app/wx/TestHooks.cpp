/*
 * Wraps a model window's view so that every view call still reaches the inner view while the test
 * switches watch its frames and its controller's status messages. A status message starting
 * "Rendering finished." drives the after-rendering steps: writing the last frame with its camera,
 * posting a sky or time change, one reload, or closing the window. When a capture folder is set,
 * the capture script gets those moments instead. Deferred steps go through the main loop and check
 * weak references first, because the window or controller may be gone by the time they run.
 */
#include "TestHooks.h"

#include <wx/weakref.h>

#include <chrono>
#include <fstream>

#include "CaptureScript.h"
#include "FrameImage.h"
#include "HalvixFrame.h"
#include "platform/MainLoop.h"

namespace {

// Binary PPM: the simplest file a test can read without an image library.
void WriteFrame(const std::filesystem::path& path, const RenderedImage& frame) {
  const wxImage image = ToWxImage(frame);
  if (!image.IsOk()) return;
  // Written under a ".partial" name and renamed only after the inner scope closes the stream, so a
  // test watching the folder never picks up a half-written frame.
  const auto partial = std::filesystem::path(path).concat(".partial");
  {
    std::ofstream file(partial, std::ios::binary);
    file << "P6\n" << image.GetWidth() << " " << image.GetHeight() << "\n255\n";
    // Three bytes per pixel with no row padding, matching the P6 header with a maximum of 255; a
    // 640 x 480 frame writes 921600 bytes.
    file.write(reinterpret_cast<const char*>(image.GetData()), std::streamsize{image.GetWidth()} * image.GetHeight() * 3);
  }
  std::filesystem::rename(partial, path);
}

// "x y z dx dy dz fov": where the camera was and where it looked.
void WriteCamera(const std::filesystem::path& path, const engine::Camera& camera) {
  std::ofstream file(path);
  file << camera.position[0] << " " << camera.position[1] << " " << camera.position[2] << " " << camera.direction[0]
       << " " << camera.direction[1] << " " << camera.direction[2] << " " << camera.fov << "\n";
}

void AppendToTimeline(const std::filesystem::path& path, const char* event) {
  if (path.empty()) return;
  // Microseconds since the system clock's epoch, so that another process can compare the stamps
  // with its own clock.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::ofstream(path, std::ios::app) << event << " "
                                     << std::chrono::duration_cast<std::chrono::microseconds>(now).count() << "\n";
}

class HookedWindow final : public HalvixWindowView, public WxModelWindow {
 public:
  HookedWindow(std::unique_ptr<HalvixWindowView> inner, HalvixController& controller, HalvixFrame& frame,
               const TestHooks& hooks)
      : inner_(std::move(inner)), controller_(controller), frame_(frame), hooks_(hooks) {
    AppendToTimeline(hooks.timelineFile, "opened");
    if (hooks.cameraLinked) controller.renderer().isCameraLinked = true;
    // rfind at position 0 is a prefix test, so any text that follows "Rendering finished." still
    // counts.
    finished_ = controller.statusMessage.subscribe([this](const std::string& text) {
      if (text.rfind("Rendering finished.", 0) == 0) renderingFinished();
    });
    if (!hooks.captureFolder.empty()) {
      // A weak reference, so a close posted after the frame is destroyed does nothing.
      wxWeakRef<HalvixFrame> window(&frame_);
      captureScript_ = std::make_unique<CaptureScript>(
          controller, *hooks.captureDialogs, platform::UserDefaults::standard(), hooks.captureFolder,
          [this](const std::filesystem::path& path) { WriteFrame(path, last_); },
          [window] {
            platform::mainLoop()->post([window] {
              if (window) window->Close();
            });
          });
    }
  }

  void display() override {
    inner_->display();
    // Toggles only while the presets window is hidden, because toggling a visible one would hide
    // it again.
    if (hooks_.showPresets && controller_.presetsWindow() && !controller_.presetsWindow()->isVisible)
      controller_.togglePresetPanel();
  }
  PixelSize renderViewSize() const override { return inner_->renderViewSize(); }
  void showImage(const RenderedImage& image) override {
    // last_ stays empty until the first non-empty frame, so "shown" is written once.
    if (last_.empty() && !image.empty()) AppendToTimeline(hooks_.timelineFile, "shown");
    // Redrawn frames are skipped, so the awaited event marks a fresh render made after the sky or
    // time change.
    if (awaitedFrame_ && !image.empty() && !image.redrawn) {
      AppendToTimeline(hooks_.timelineFile, awaitedFrame_);
      awaitedFrame_ = nullptr;
    }
    last_ = image;
    if (captureScript_) captureScript_->frameShown();
    inner_->showImage(image);
  }
  void setFlyMode(bool fly) override { inner_->setFlyMode(fly); }
  void setBlocking(bool blocking) override { inner_->setBlocking(blocking); }
  void beginCaptureSheet() override { inner_->beginCaptureSheet(); }
  void endCaptureSheet() override { inner_->endCaptureSheet(); }
  void stopNavigation() override { inner_->stopNavigation(); }
  void paintNow() override { inner_->paintNow(); }
  wxFrame* topLevel() const override { return &frame_; }

 private:
  void renderingFinished() {
    // With a capture script running, it handles every finished rendering and none of the other
    // hooks act.
    if (captureScript_) return captureScript_->renderingFinished();
    if (++finishedCount_ == 1) AppendToTimeline(hooks_.timelineFile, "finished");
    if (!hooks_.frameFolder.empty() && !last_.empty()) {
      // For example, the second finished rendering of a model is saved as "<guid>-2.camera" and
      // "<guid>-2.ppm".
      const std::string name = controller_.renderer().document().modelGUID() + "-" + std::to_string(finishedCount_);
      // The camera first: a test that sees the frame finds its camera beside it.
      if (const engine::RaytraceImpl* engine = controller_.renderer().renderer())
        WriteCamera(hooks_.frameFolder / (name + ".camera"), engine->queuedCamera());
      WriteFrame(hooks_.frameFolder / (name + ".ppm"), last_);
    }
    // Acted on after the status update that announced it has run its course.
    std::weak_ptr<HalvixController> controller = controller_.weak_from_this();
    wxWeakRef<HalvixFrame> frame(&frame_);
    // The branches exclude each other: with sky changes on, the first rendering never reloads, and
    // closing waits for the third rendering.
    if (hooks_.skyChanges && finishedCount_ <= 2) {
      const int step = finishedCount_;
      // Captures this without a guard of its own; the controller's liveness check covers it.
      platform::mainLoop()->post([controller, this, step] {
        if (controller.lock()) changeSky(step);
      });
    } else if (hooks_.reloadOnce && finishedCount_ == 1) {
      platform::mainLoop()->post([controller] {
        if (auto alive = controller.lock()) alive->reload();
      });
    } else if (hooks_.closeWhenFinished) {
      platform::mainLoop()->post([frame] {
        if (frame) frame->Close();
      });
    }
  }

  // The window goes with its controller, so a controller still alive means this hook is too.
  void changeSky(int step) {
    engine::RaytraceImpl* engine = controller_.renderer().renderer();
    if (!engine) return;
    if (step == 1) {
      AppendToTimeline(hooks_.timelineFile, "preset-changed");
      engine->SetBackgroundSimulationType(engine->backgroundSimulationType() == engine::BackgroundSimulation_ClearSky
                                              ? engine::BackgroundSimulation_Cloudy2
                                              : engine::BackgroundSimulation_ClearSky);
      awaitedFrame_ = "preset-shown";
    } else {
      AppendToTimeline(hooks_.timelineFile, "time-changed");
      engine::SunSettings sun = engine->GetBackgroundSettings();
      // julianDay counts days, so 4/24 of a day moves the sun four hours on.
      sun.julianDay += 4.0 / 24.0;
      engine->SetBackgroundSettings(sun);
      awaitedFrame_ = "time-shown";
    }
  }

  std::unique_ptr<HalvixWindowView> inner_;
  HalvixController& controller_;
  HalvixFrame& frame_;
  const TestHooks& hooks_;
  // The latest image shown, which is what a finished rendering or the capture script writes out.
  RenderedImage last_;
  int finishedCount_ = 0;
  const char* awaitedFrame_ = nullptr;  // the timeline event of the next frame shown
  platform::Subscription finished_;
  std::unique_ptr<CaptureScript> captureScript_;
};

}  // namespace

std::unique_ptr<HalvixWindowView> TestHooks::wrap(std::unique_ptr<HalvixWindowView> window,
                                                  HalvixController& controller, HalvixFrame& frame) const {
  // The hooks are held by reference, so this TestHooks must outlive every window it wraps.
  return std::make_unique<HookedWindow>(std::move(window), controller, frame, *this);
}
