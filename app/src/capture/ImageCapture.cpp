// Image capture: the view rendered anew at a chosen size, or as a 360-degree panorama, until
// the termination criterion is met, then written to the file the user chose. While it runs the
// window shows a progress sheet, host input is blocked and nothing else may change the
// engine's size or camera; afterwards the engine gets back its size, camera and camera type.
#include "app/CaptureSettings.h"
#include "app/DefaultKeys.h"
#include "app/HalvixController.h"
#include "platform/MainLoop.h"
#include "platform/SystemLog.h"

namespace {

const char* const kSaveError = "There was an error saving the image.";
// The progress sheet's status texts.
const std::string kRendering = "Rendering...";
const std::string kWritingFile = "Writing file...";

// What the progress sheet shows.
void ShowCaptureProgress(HalvixController& controller, double percent, const std::string& status) {
  controller.imageCaptureProgress = percent;
  controller.imageCaptureStatus = status;
}

struct PixelSize64 {
  int64_t width = 0;
  int64_t height = 0;
};

}  // namespace

platform::FileType HalvixController::updateAllowedFileTypes() const {
  return allowedFileTypesFor(services_.defaults->stringForKey(HalvixDefaultKey_ImageCaptureFormat));
}

void HalvixController::onCaptureImageSizeType(int64_t tag) {
  services_.defaults->setInteger(HalvixDefaultKey_ImageCaptureSize, tag);
}

void HalvixController::onPanoramaImageWidthText(const std::string& text) {
  const std::optional<int64_t> width = pixelCountOf(text);
  // A panorama spans 360 by 180 degrees; a width of 1 has no half to give.
  if (width && *width >= 2) services_.defaults->setInteger(HalvixDefaultKey_PanoramaImageCaptureHeight, *width / 2);
}

bool HalvixController::mayStartImageCapture() {
  if (isCapturingImage) {
    platform::systemLog("Ignored a request to capture an image while another capture runs.");
    return false;
  }
  // Nothing to capture before the first frame, and a reload's model must reach the engine,
  // which a capture's block on host input would hold back for good.
  if (!renderer_->renderer() || !window_ || !services_.dialogs || !hasRenderedFrame || isReloading_) return false;
  if (!shouldUpdateOnResize) {
    services_.dialogs->runAlert({"An image cannot be captured while a camera animation plays.",
                                 "Stop the animation with Esc, then capture again.", platform::AlertButtons::OK});
    return false;
  }
  return true;
}

void HalvixController::takeCaptureAccessory(const std::vector<platform::PanelControl>& accessory) {
  platform::UserDefaults& defaults = *services_.defaults;
  if (accessory.size() <= CaptureAccessory_Format) return;
  defaults.setString(HalvixDefaultKey_ImageCaptureFormat, chosenCaptureFormat(accessory));
  onCaptureImageSizeType(static_cast<int64_t>(accessory[CaptureAccessory_Size].selected));
  // A field that holds no whole number keeps its setting.
  auto take = [&](CaptureAccessoryControl control, const char* key) {
    if (auto pixels = pixelCountOf(accessory[control].text)) defaults.setInteger(key, *pixels);
  };
  take(CaptureAccessory_Width, HalvixDefaultKey_ImageCaptureWidth);
  take(CaptureAccessory_Height, HalvixDefaultKey_ImageCaptureHeight);
  take(CaptureAccessory_PanoramaWidth, HalvixDefaultKey_PanoramaImageCaptureWidth);
  onPanoramaImageWidthText(accessory[CaptureAccessory_PanoramaWidth].text);
}

void HalvixController::captureImage() {
  if (!mayStartImageCapture()) return;
  auto keepAlive = shared_from_this();
  platform::SavePanelRequest request;
  request.title = "Capture an image";
  request.proposedName = modelName.get().empty() ? "Untitled" : modelName.get();
  request.allowedTypes = {updateAllowedFileTypes()};
  request.accessory = captureAccessory(*services_.defaults);
  request.typeChoice = captureTypeChoice();
  const auto chosen = platform::chooseFileToSave(*services_.dialogs, request, [](const platform::SavePanelResult& r) {
    return captureFilePath(r.path, chosenCaptureFormat(r.accessory));
  });
  if (!chosen) return;
  takeCaptureAccessory(chosen->accessory);
  // The panel ran the main loop: the window may have closed, or an animation started.
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine || !mayStartImageCapture()) return;

  const platform::UserDefaults& defaults = *services_.defaults;
  const int64_t mode = defaults.integerForKey(HalvixDefaultKey_ImageCaptureSize);
  // Ends a fast preview first, so that the view's own size is the one queued.
  window_->stopNavigation();
  engine->EndFastRendering();
  PixelSize64 size{engine->imageWidth(), engine->imageHeight()};
  if (mode == 2)
    size = {defaults.integerForKey(HalvixDefaultKey_PanoramaImageCaptureWidth),
            defaults.integerForKey(HalvixDefaultKey_PanoramaImageCaptureHeight)};
  else if (mode != 0)
    size = {defaults.integerForKey(HalvixDefaultKey_ImageCaptureWidth),
            defaults.integerForKey(HalvixDefaultKey_ImageCaptureHeight)};
  if (const auto problem = captureSizeProblem(size.width, size.height)) {
    services_.dialogs->runAlert({"The image cannot be captured at this size.", *problem, platform::AlertButtons::OK});
    return;
  }

  // The capture holds the window from here. Each engine call below may serve the main loop
  // while it waits for the parameter lock: a resize of the view served then must not queue the
  // view's size over the capture's (interaction is off), and a finished frame of the view must
  // not end the capture (no reset of its own yet).
  blockSUInput = true;
  isCapturingImage = true;
  isUserInteractionEnabled = false;
  imageCapture_.resetSerial.reset();
  imageCapture_.finishedFrame.reset();
  imageCapture_.destination = chosen->path;
  imageCapture_.typeIdentifier = defaults.stringForKey(HalvixDefaultKey_ImageCaptureFormat);
  ShowCaptureProgress(*this, 0.0, kRendering);
  window_->beginCaptureSheet();
  imageCapture_.original = engine->queuedCamera();
  if (mode == 2) {
    const engine::Camera panorama = panoramaCamera(imageCapture_.original);
    engine->SetCamera(panorama.position, panorama.direction, panorama.up, panorama.fov, panorama.target, panorama.dof,
                      panorama.apertureRadius, panorama.focusDistance);
    engine->ChangeCameraType(L"panoramic");
  }
  imageCapture_.originalWidth = engine->imageWidth();
  imageCapture_.originalHeight = engine->imageHeight();
  if (mode != 0) engine->SetImageSize(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));

  imageCapture_.resetSerial = engine->RequestReset();
  // A skip mark left from before would drop the capture's finished frame, and the engine,
  // finished, would send no other.
  renderer_->setShouldSkipNextFrame(false);
}

void HalvixController::captureDidRenderImage(const RenderedImage& image, bool done) {
  // A redraw after a tone change says done about an unfinished image; a frame of an older
  // reset shows the view before the capture, at its old size and camera.
  if (image.redrawn || !imageCapture_.resetSerial || image.resetSerial < *imageCapture_.resetSerial ||
      imageCapture_.finishedFrame)
    return;
  if (!done) {
    if (engine::RaytraceImpl* engine = renderer_->renderer()) imageCaptureProgress = engine->progress() * 100.0;
    return;
  }
  ShowCaptureProgress(*this, 100.0, kWritingFile);
  imageCapture_.finishedFrame = image;
  // Written on the loop's next turn, so the sheet shows its last status first.
  std::weak_ptr<HalvixController> self = weak_from_this();
  platform::mainLoop()->post([self] {
    if (auto controller = self.lock()) controller->delayedSaveImage();
  });
}

void HalvixController::delayedSaveImage() {
  // Cancelled, or the window closed, after the frame came.
  if (!isCapturingImage || !imageCapture_.finishedFrame) return;
  const std::filesystem::path destination = imageCapture_.destination;
  const platform::ImageWriteStatus status =
      platform::writeImageFile(destination, imageCapture_.typeIdentifier, imageCapture_.finishedFrame->buffer());
  endImageCapture();
  if (status == platform::ImageWriteStatus::Written) return;
  platform::systemLog("The captured image could not be written to " + destination.string() + ": " +
                      platform::describe(status) + ".");
  // After the window has its view back, so nothing stays blocked while the alert waits.
  services_.dialogs->runAlert({kSaveError, "", platform::AlertButtons::OK});
}

void HalvixController::cancelImageCapture() {
  if (isCapturingImage) endImageCapture();
}

void HalvixController::endImageCapture() {
  imageCapture_.resetSerial.reset();
  imageCapture_.finishedFrame.reset();
  imageCapture_.destination.clear();
  // The view's settings go back before the end is announced: each setter waiting for the
  // parameter lock serves the main loop, and a capture started from there, by whoever heard of
  // this one's end, would have its settings overwritten by the view's.
  restorePreImageCaptureSettings();
  isCapturingImage = false;
  blockSUInput = false;
  isUserInteractionEnabled = hasPreparedRendering_;
  if (window_) window_->endCaptureSheet();
}

void HalvixController::restorePreImageCaptureSettings() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine) return;
  const engine::Camera& saved = imageCapture_.original;
  engine->SetImageSize(imageCapture_.originalWidth, imageCapture_.originalHeight);
  engine->SetCamera(saved.position, saved.direction, saved.up, saved.fov, engine->queuedCamera().target, saved.dof,
                    saved.apertureRadius, saved.focusDistance);
  engine->ChangeCameraType(L"perspective");
  // The window may have been resized while the capture held the engine's size.
  queueViewSize();
  // The view's rendering starts over once all of it is back. Frames rendered meanwhile, while
  // the setters above waited for the parameter lock and served the main loop, came as the
  // capture's and were dropped; a quick view could finish among them and never show its frame.
  imageCapture_.viewResetSerial = engine->RequestReset();
}
