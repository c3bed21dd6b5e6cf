#include "app/view/HalvixRenderView.h"

#include <algorithm>
#include <cmath>

#include "app/view/DateTimeReport.h"
#include "app/view/ViewVectors.h"
#include "app/view/ZoomStep.h"
#include "engine/CameraHelpers.h"
#include "engine/EngineTypes.h"

namespace {

uint32_t Truncated(double length) { return length > 0 ? static_cast<uint32_t>(length) : 0u; }

Eigen::Vector3f ToVector(const HXSIVector3& v) { return {v.x, v.y, v.z}; }

void StoreHostVector(const HXSIVector3& v, float out[3]) { view::StoreVector(ToVector(v), out); }

}  // namespace

HalvixRenderView::HalvixRenderView(platform::MainLoop& loop, RenderViewSurface& surface, Clock clock)
    : loop_(loop), surface_(surface), clock_(clock ? std::move(clock) : Clock(engine::GetTime)) {}

HalvixRenderView::~HalvixRenderView() {
  stopInputTimer();
  for (platform::MainLoop::TimerId timer : pendingWheelTimers_) loop_.cancelTimer(timer);
}

// ---- keys ----

bool* HalvixRenderView::keyFlag(char32_t character) {
  switch (character) {
    case U'w': return &keys_.forward;
    case U'a': return &keys_.left;
    case U's': return &keys_.backward;
    case U'd': return &keys_.right;
    case U' ': return &keys_.space;
    case view::kF5Character: return &keys_.f5;
    default: return nullptr;
  }
}

bool HalvixRenderView::keyDown(std::u32string_view characters, bool isRepeat) {
  if (!isUserInteractionEnabled || isRepeat || characters.size() != 1) return false;
  if (!shouldUpdateOnResize) return false;
  // Shift is part of the character: "W" is no direction key, so Shift must come after the
  // letter to accelerate it.
  bool* flag = keyFlag(characters.front());
  if (!flag) return false;
  *flag = true;
  onButtonDown();
  return true;
}

void HalvixRenderView::keyUp(std::u32string_view characters, bool isRepeat) {
  if (!acceptsNavigation() || isRepeat || characters.size() != 1) return;
  // A letter pressed plainly and released with Shift down arrives upper case; it is still the
  // key that was held, and it must not stay held.
  char32_t character = characters.front();
  if (character >= U'A' && character <= U'Z') character += U'a' - U'A';
  // Only the release of a held key ends a movement: any other would report the camera to the
  // host and set the skip mark, which then swallows the host's next real camera change.
  bool* flag = keyFlag(character);
  if (!flag || !*flag) return;
  *flag = false;
  onButtonUp();
}

void HalvixRenderView::focusLost() {
  if (!keys_.any()) return;
  keys_ = {};
  onButtonUp();
}

// ---- mouse ----

void HalvixRenderView::mouseDown(MouseButton button, view::ViewPoint location) {
  if (!acceptsNavigation() || !renderer_ || !hasArea()) return;
  if (button == MouseButton::Middle)
    pressMiddleButton(location);
  else
    pressButton(location);
}

void HalvixRenderView::pressButton(view::ViewPoint location) {
  isButtonHeld_ = true;
  anchor_.mouseStart = anchor_.mouseLast = location;
  startFastPreview();
  onButtonDown();
}

void HalvixRenderView::pressMiddleButton(view::ViewPoint location) {
  isButtonHeld_ = true;
  anchor_.mouseStart = anchor_.mouseLast = location;
  const engine::Camera queued = renderer_->queuedCamera();
  const Eigen::Vector3f startPosition = view::ToVector(queued.position);
  const view::ViewSize bounds = size();
  const view::SceneBox box = renderer_->sceneBox();
  const float distanceToSceneCentre = ((box.min + box.max) / 2.0f - startPosition).norm();

  // Orbit around what the view is centred on, or a point as far ahead as the scene's centre.
  Eigen::Vector3f centre = startPosition + view::ToVector(queued.direction) * distanceToSceneCentre;
  if (const auto hit = renderer_->pick(0.5f, 0.5f)) centre = view::HostPointOfPick(hit->data());
  // With the camera linked the host's own target is the centre, so both agree on what the
  // camera circles; if the host cannot be asked, the picked centre stands.
  HXSICamera hostCamera{};
  if (renderer_->isCameraLinked() && renderer_->requestCamera(&hostCamera)) centre = ToVector(hostCamera.target);
  anchor_.orbitCenter = centre;

  const Eigen::Vector2f at = view::PickPosition(location, bounds);
  if (const auto hit = renderer_->pick(at.x(), at.y()))
    anchor_.clickedDepth = (view::HostPointOfPick(hit->data()) - startPosition).norm();
  else
    anchor_.clickedDepth = distanceToSceneCentre;

  startFastPreview();
  onButtonDown();
}

void HalvixRenderView::mouseUp() {
  // Any release ends the press: the view keeps one record of a held button, as it keeps one
  // anchor for the drag.
  if (!acceptsNavigation() || !isButtonHeld_) return;
  isButtonHeld_ = false;
  endFastPreview();
  onButtonUp();
}

void HalvixRenderView::scrollWheel(view::ViewPoint location, double deltaY) {
  if (!acceptsNavigation() || !renderer_ || !hasArea()) return;
  const view::ViewSize bounds = size();
  const engine::Camera queued = renderer_->queuedCamera();
  const Eigen::Vector2f at = view::PickPosition(location, bounds);
  std::optional<Eigen::Vector3f> hit;
  if (const auto picked = renderer_->pick(at.x(), at.y())) hit = view::HostPointOfPick(picked->data());
  renderer_->setCamera(view::ComputeZoomStep(queued, location, bounds, hit, renderer_->sceneBox(), deltaY));

  startFastPreview();
  // The timer's block needs its own id to tell whether it is still the latest.
  auto id = std::make_shared<platform::MainLoop::TimerId>();
  *id = loop_.startTimer(kEndFastRenderingDelay, false, [this, id] { fireEndFastRenderingTimer(*id); });
  endFastRenderingTimer_ = *id;
  pendingWheelTimers_.push_back(*id);
}

void HalvixRenderView::fireEndFastRenderingTimer(platform::MainLoop::TimerId timer) {
  std::erase(pendingWheelTimers_, timer);
  if (endFastRenderingTimer_ == timer) endFastRenderingTimer_.reset();
  endFastPreview();
}

void HalvixRenderView::stopEndFastRenderingTimer() {
  if (!endFastRenderingTimer_) return;
  loop_.cancelTimer(*endFastRenderingTimer_);
  std::erase(pendingWheelTimers_, *endFastRenderingTimer_);
  endFastRenderingTimer_.reset();
}

// ---- fast preview ----

void HalvixRenderView::startFastPreview() {
  const view::ViewSize bounds = size();
  renderer_->setImageSize(Truncated(bounds.width / engine::kPreviewSizeDivisor),
                          Truncated(bounds.height / engine::kPreviewSizeDivisor));
  renderer_->startFastRendering();
  fastPreviewOn_ = true;
}

void HalvixRenderView::endFastPreview() {
  if (!renderer_) return;
  updateSizeAndRedraw();
  renderer_->endFastRendering();
  fastPreviewOn_ = false;
}

void HalvixRenderView::updateSizeAndRedraw() {
  if (!renderer_) return;
  const view::ViewSize bounds = size();
  renderer_->setImageSize(Truncated(bounds.width), Truncated(bounds.height));
}

void HalvixRenderView::stopNavigation() {
  for (platform::MainLoop::TimerId timer : pendingWheelTimers_) loop_.cancelTimer(timer);
  pendingWheelTimers_.clear();
  endFastRenderingTimer_.reset();
  stopInputTimer();
  keys_ = {};
  isButtonHeld_ = false;
  accelFactor_ = view::kMinAccelFactor;
  if (fastPreviewOn_) endFastPreview();
}

void HalvixRenderView::liveResizeEnded() {
  // During a fast preview the third size stays; the preview's end sets the full size.
  if (acceptsNavigation() && !fastPreviewOn_) updateSizeAndRedraw();
}

// ---- the movement and its timer ----

void HalvixRenderView::onButtonDown() {
  stopEndFastRenderingTimer();
  m_lastInputTime = clock_();
  if (!inputTimer_) inputTimer_ = loop_.startTimer(kInputInterval, true, [this] { fireInputTimer(); });
}

void HalvixRenderView::fireInputTimer() {
  if (!keys_.anyMoving() && !isButtonHeld_) stopInputTimer();
  // Runs in every case, so the last release is followed by one more step.
  checkInput();
}

void HalvixRenderView::onButtonUp() {
  if (keys_.any() || isButtonHeld_) return;
  accelFactor_ = view::kMinAccelFactor;
  stopInputTimer();
  if (renderer_) renderer_->setShouldSkipNextFrame(true);
  if (delegate_) delegate_->renderViewDidEndCameraMovement(*this);
}

void HalvixRenderView::stopInputTimer() {
  if (!inputTimer_) return;
  loop_.cancelTimer(*inputTimer_);
  inputTimer_.reset();
}

void HalvixRenderView::checkInput() {
  if (!renderer_ || isStepping_) return;
  isStepping_ = true;
  const double now = clock_();
  const double dt = view::StepInterval(now, m_lastInputTime);

  view::NavigationInput input;
  input.keys = keys_;
  input.pressedButtons = surface_.pressedMouseButtons();
  input.modifiers = surface_.modifiers();
  input.pointer = surface_.pointerLocation();
  input.viewSize = size();
  input.isKeyWindow = surface_.isKeyWindow();

  const view::NavigationStep step = view::ComputeNavigationStep(
      input, anchor_, renderer_->queuedCamera(), dt, accelFactor_, renderer_->julianDay());
  accelFactor_ = step.accelFactor;
  anchor_.mouseLast = input.pointer;
  if (step.julianDay) {
    renderer_->setJulianDay(*step.julianDay);
    renderer_->dateTimeChanged(view::DateTimeOfJulianDay(*step.julianDay, renderer_->longitude()));
    // The window's date display follows the drag.
    if (delegate_) delegate_->renderViewDidUpdateDateTime(*this);
  }
  if (step.camera) renderer_->setCamera(*step.camera);

  if (delegate_) delegate_->renderViewDidMoveCamera(*this);
  m_lastInputTime = now;
  isStepping_ = false;
}

// ---- host ----

void HalvixRenderView::syncCamera() {
  if (!renderer_) return;
  HXSICamera hostCamera{};
  HXSIBackgroundSettings sun{};
  const bool hasCamera = renderer_->requestCamera(&hostCamera);
  const bool hasSun = renderer_->requestBackgroundSettings(&sun);
  if (hasSun) {
    renderer_->setBackgroundSettings(sun);
    if (delegate_) delegate_->renderViewDidUpdateDateTime(*this);
  }
  if (!hasCamera) return;
  anchor_.orbitCenter = ToVector(hostCamera.target);
  engine::Camera camera = renderer_->queuedCamera();  // the lens settings stay the window's own
  StoreHostVector(hostCamera.eye, camera.position);
  StoreHostVector(hostCamera.direction, camera.direction);
  StoreHostVector(hostCamera.up, camera.up);
  camera.fov = hostCamera.fov;
  StoreHostVector(hostCamera.target, camera.target);
  renderer_->setCamera(camera);
}
