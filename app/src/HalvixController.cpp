#include "app/HalvixController.h"

#include <chrono>
#include <cmath>

#include "app/DefaultKeys.h"
#include "app/panels/ModelWindowPanels.h"
#include "engine/DateHelpers.h"
#include "engine/Locks.h"
#include "engine/Resources.h"
#include "platform/MainLoop.h"
#include "platform/SystemLog.h"

namespace {
// How soon a close asked for in the middle of an engine call is tried again.
constexpr double kCloseRetrySeconds = 0.02;
}  // namespace

HalvixController::HalvixController(std::shared_ptr<HXDocument> document, ModelWindowServices services,
                                   std::function<void(HXDocument&)> closeDocument)
    : services_(std::move(services)), closeDocument_(std::move(closeDocument)), document_(std::move(document)) {
  if (services_.makePresetsWindow) presetsController_ = services_.makePresetsWindow(*this);
  showStatistics = services_.defaults->boolForKey(HalvixDefaultKey_ShowStatistics);
  renderer_ = HalvixRenderer::create(document_);
  renderer_->setDelegate(this);
  panels_ = std::make_unique<ModelWindowPanels>(*services_.defaults, services_.dialogs, *renderer_);
  dateTimeObservation_ = dateTime.subscribe([this](const ModelDateTime&) { dateTimeDidChange(); });
  defaultsObservation_ = services_.defaults->observe([this](const std::string& key) {
    if (key == HalvixDefaultKey_ShowStatistics) userDefaultsChanged();
  });
  hostObservation_ = document_->disconnected.subscribe([this] {
    isHostGone_ = true;
    showMessage(message_);
  });
}

HalvixController::~HalvixController() {
  hostObservation_.reset();
  defaultsObservation_.reset();
  dateTimeObservation_.reset();
  renderer_->setDelegate(nullptr);
  renderer_->deallocRenderer();
  presetsController_.reset();
  panels_.reset();  // their views belong to the window
  window_.reset();
}

void HalvixController::showWindow() {
  if (!window_) {
    window_ = services_.makeWindow(*this);
    windowDidLoad();
  }
  window_->display();
}

void HalvixController::windowDidLoad() {
  queueViewSize();
  if (presetsController_) presetsController_->loadWindow(renderer_);
  selectFlyMode();
  // Only the process's first window gets it.
  damagedDefaultsNotice_ = services_.defaults->takeDamagedFileNotice();
  showMessage("");
  // Loaded with the window, shown on request.
  if (services_.panelViews.lightImageSettings)
    panels_->lightImageSettingsPanel =
        services_.panelViews.lightImageSettings(*window_, panels_->lightImageSettingsController);
}

void HalvixController::queueViewSize() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine || !window_) return;
  // A window not laid out yet reports no size; the engine cannot render an empty image.
  const PixelSize size = window_->renderViewSize();
  engine->SetImageSize(std::max<uint32_t>(size.width, 1), std::max<uint32_t>(size.height, 1));
}

void HalvixController::showMessage(const std::optional<std::string>& message) {
  static const std::string kHostGone = "The modelling program is no longer connected.";
  message_ = message.value_or("");
  std::string text = message_;
  // The window keeps rendering, but nothing it changes reaches the host any more. Said first:
  // the footer cuts a long text at its end, and the passing status is the one to lose.
  if (isHostGone_ && text.find(kHostGone.substr(4)) == std::string::npos)
    text = text.empty() ? kHostGone : kHostGone + " " + text;
  // Stands before every status text until the user takes the window in hand.
  if (damagedDefaultsNotice_) text = text.empty() ? *damagedDefaultsNotice_ : *damagedDefaultsNotice_ + " " + text;
  statusMessage = text;
}

void HalvixController::initializeScene() {
  if (presetsController_) presetsController_->initializeScene();
}

void HalvixController::updateDateTime() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine) return;
  // Rounded to the second first, so a time the client sent as 10:30 does not come back as
  // 10:29 through the floating-point Julian day; the window then shows whole minutes.
  ModelDateTime date;
  engine::FromJulianDay(engine->GetJulianDay(), date.year, date.month, date.day, date.hour, date.minute, date.second,
                engine->GetBackgroundSettings().longitude);
  date.second = 0;
  dateTime = date;
}

void HalvixController::dateTimeDidChange() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine || isShowingEngineDate_) return;
  const ModelDateTime& date = dateTime.get();
  engine->SetJulianDay(engine::ToJulianDay(date.year, date.month, date.day, date.hour, date.minute, date.second,
                                   engine->GetBackgroundSettings().longitude));
  renderer_->dateTimeChanged(HXSIDateTime{date.year, date.month, date.day, date.hour, date.minute, date.second});
}

void HalvixController::userDefaultsChanged() {
  if (!hasPreparedRendering_) return;
  const bool show = services_.defaults->boolForKey(HalvixDefaultKey_ShowStatistics);
  if (show == showStatistics) return;
  showStatistics = show;  // the window lays itself out again
  // A capture holds the engine's size; its end takes the view's size again.
  if (!isCapturingImage) queueViewSize();
}

// ---- actions ----

void HalvixController::selectFlyMode() {
  if (window_) window_->setFlyMode(true);
}

void HalvixController::selectWalkMode() {
  if (window_) window_->setFlyMode(false);
}

void HalvixController::toggleCameraLink() { renderer_->isCameraLinked = !renderer_->isCameraLinked; }

void HalvixController::togglePresetPanel() {
  if (!presetsController_) return;
  if (presetsController_->isVisible) presetsController_->close();
  else presetsController_->show();
}

void HalvixController::cancelOperation() {
  if (presetsController_) presetsController_->cancelOperation();
}

// ---- render view ----

void HalvixController::renderViewDidMoveCamera() {
  if (presetsController_) presetsController_->didMoveCamera();
}

void HalvixController::renderViewDidEndCameraMovement() {
  // The user let go of a key or button: the notice has been seen.
  if (damagedDefaultsNotice_) {
    damagedDefaultsNotice_.reset();
    showMessage(message_);
  }
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine) return;
  const engine::Camera& queued = engine->queuedCamera();
  auto vector = [](const float v[3]) { return HXSIVector3Make(v[0], v[1], v[2]); };
  renderer_->cameraChanged(
      HXSICamera{vector(queued.position), vector(queued.direction), vector(queued.up), queued.fov, vector(queued.target)});
}

void HalvixController::renderViewDidUpdateDateTime() {
  // Setting the shown date back would cut the engine's time to the minute on every step of a
  // slow date drag, so the time could never move, and would echo the host's own date to it.
  isShowingEngineDate_ = true;
  updateDateTime();
  isShowingEngineDate_ = false;
}

// ---- animations ----

void HalvixController::willStartAnimation() { shouldUpdateOnResize = false; }

void HalvixController::didEndAnimation() {
  shouldUpdateOnResize = true;
  // The window may have been resized while the animation held the engine's size.
  queueViewSize();
}

// ---- renderer delegate ----

void HalvixController::rendererDidRenderImage(HalvixRenderer&, const RenderedImage& image, const RenderInfo&, bool done) {
  // The view keeps its last image while a capture renders at the capture's size and camera.
  if (isCapturingImage) return captureDidRenderImage(image, done);
  if (image.resetSerial < imageCapture_.viewResetSerial) return;
  hasRenderedFrame = true;
  if (window_) window_->showImage(image);
  panels_->statistics.frameShown(image.width, image.height);
  if (presetsController_) presetsController_->rendererDidRenderImage(image, done);
}

void HalvixController::rendererUpdateProgress(HalvixRenderer&, float fraction) {
  // A client's progress, or the automatic criterion's 0/0 before its first check.
  if (!std::isfinite(fraction)) return;
  progress = static_cast<double>(fraction) * 100.0;
}

void HalvixController::rendererUpdateMessage(HalvixRenderer&, const std::string& message) {
  showMessage(message);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  panels_->statistics.messageArrived(message, std::chrono::duration<double>(now).count());
}

// ---- close ----

bool HalvixController::windowWillClose() {
  if (engine::InsideLockWait()) {
    closeAfterLockWaits();
    return false;
  }
  // The server object drops its reference at the end; this handler finishes first.
  auto keepAlive = shared_from_this();
  renderer_->deallocRenderer();
  // A capture that never finished writes nothing.
  if (isCapturingImage) endImageCapture();
  if (hasDoneCloseStuff_) return true;
  if (presetsController_) presetsController_->close();
  closePanels();
  renderer_->setDelegate(nullptr);
  document_->appClosed();
  hasDoneCloseStuff_ = true;
  if (closeDocument_) closeDocument_(*document_);
  return true;
}

void HalvixController::closeAfterLockWaits() {
  // Tried again from the loop; a try that comes in the middle of a wait again waits again.
  std::weak_ptr<HalvixController> controller = weak_from_this();
  platform::mainLoop()->startTimer(kCloseRetrySeconds, false, [controller] {
    if (auto alive = controller.lock()) alive->windowWillClose();
  });
}
