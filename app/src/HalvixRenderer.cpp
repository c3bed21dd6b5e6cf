/*
 * Wraps a ray-tracing engine for one window: the engine's finish, progress and message callbacks
 * are posted to the main loop and handed to a delegate. Observed window settings (tone map, light
 * factors, lens, field of view, light sizes) are pushed to the engine and written to the client
 * document. While takeClientSettings runs, those client writes are only recorded; afterwards a
 * recorded or answered setting is written only when the client's answer differs. Reporting a
 * camera or date to the client sets a flag that drops the next finished frame.
 */
#include "app/HalvixRenderer.h"

#include <cstdio>
#include <numbers>
#include <utility>

#include "app/Utf32Text.h"
#include "engine/Locks.h"
#include "platform/MainLoop.h"

const char* const HalvixRenderInfoKey_RenderTime = "RenderTime";
const char* const HalvixRenderInfoKey_RenderTimeAA = "RenderTimeAA";
const char* const HalvixRenderInfoKey_RenderBlockCallCount = "RenderBlockCallCount";

namespace {

// Each engine callback gets this renderer as its context, as installCallbacks registers it; the
// member functions it calls post their work to the main loop.
void FinishRenderingCallback(void* context, bool finished) {
  static_cast<HalvixRenderer*>(context)->finishedRendering(finished);
}
void UpdateProgressCallback(void* context, float fraction) {
  static_cast<HalvixRenderer*>(context)->updateProgress(fraction);
}
void UpdateMessageCallback(void* context, const wchar_t* text) {
  static_cast<HalvixRenderer*>(context)->updateMessage(Utf8FromUtf32(text));
}

// Every render info carries zero for all three keys; no timings are measured here.
RenderInfo MakeRenderInfo() {
  return {{HalvixRenderInfoKey_RenderTime, 0}, {HalvixRenderInfoKey_RenderTimeAA, 0},
          {HalvixRenderInfoKey_RenderBlockCallCount, 0}};
}

}  // namespace

// Built straight into a shared_ptr so that weak_from_this, used by publish, updateProgress and
// updateMessage, finds an owner; without one those calls drop their work.
std::shared_ptr<HalvixRenderer> HalvixRenderer::create(std::shared_ptr<HXDocument> document) {
  return std::shared_ptr<HalvixRenderer>(new HalvixRenderer(std::move(document)));
}

HalvixRenderer::HalvixRenderer(std::shared_ptr<HXDocument> document)
    : m_renderer(std::make_unique<engine::RaytraceImpl>()), _document(std::move(document)) {
  installCallbacks();
  observeSettings();
  // The model comes next and then the request to render it: the sky kit starts meanwhile.
  m_renderer->StartBackgroundAhead();
}

HalvixRenderer::~HalvixRenderer() {
  // Subscriptions go first, so no property change during teardown runs an observer against a
  // renderer being destroyed.
  observations_.clear();
  deallocRenderer();
}

void HalvixRenderer::installCallbacks() {
  m_renderer->SetCallbacks(
      {FinishRenderingCallback, this, UpdateProgressCallback, this, UpdateMessageCallback, this});
}

// Once the engine is gone, later calls do nothing; the controller calls this on close and again on
// destruction.
void HalvixRenderer::deallocRenderer() {
  if (!m_renderer) return;
  m_renderer->QuitRenderingLoop();
  m_renderer.reset();
}

void HalvixRenderer::observeSettings() {
  // Shared by exposure and gamma; publish(true, true) posts the current buffer marked as redrawn
  // and done.
  auto toneMapChanged = [this] {
    if (m_renderer) {
      m_renderer->SetExposure(exposure);
      m_renderer->SetGamma(gamma);
    }
    writeToClient(ClientSetting::ToneMap);
    // The engine re-tone-maps with its next pass; until then the last image is shown again.
    publish(true, true);
  };
  // Keeps the queued field of view and takes depth of field, aperture and focus from the
  // properties.
  auto lensChanged = [this] {
    if (!m_renderer) return;
    queueCameraWith(m_renderer->queuedCamera().fov, dof, apertureRadius, focusDistance);
    updateTitle();
  };
  // Each subscription lives as long as observations_; the changed value is ignored and the action
  // reads the property itself.
  auto on = [this](auto& property, auto action) {
    observations_.push_back(property.subscribe([action](const auto&) { action(); }));
  };
  on(exposure, toneMapChanged);
  on(gamma, toneMapChanged);
  on(eyeHeight, [this] { writeToClient(ClientSetting::EyeHeight); });
  // Keeps the queued lens values and takes only the new field of view.
  on(fov, [this] {
    if (m_renderer) {
      const engine::Camera& queued = m_renderer->queuedCamera();
      queueCameraWith(fov, queued.dof, queued.apertureRadius, queued.focusDistance);
    }
    writeToClient(ClientSetting::Fov);
    updateTitle();
  });
  on(physical, [this] { lightFactorsChanged(); });
  on(ambient, [this] { lightFactorsChanged(); });
  on(artificial, [this] { lightFactorsChanged(); });
  on(lem, [this] { lightFactorsChanged(); });
  on(pointLightRadius, [this] {
    if (m_renderer) m_renderer->SetPointLightRadius(pointLightRadius);
    writeToClient(ClientSetting::PointLightRadius);
  });
  on(physicalLightDiameter, [this] {
    if (m_renderer) m_renderer->SetPhysicalLightDiameter(physicalLightDiameter);
    writeToClient(ClientSetting::PhysicalLightDiameter);
  });
  on(dof, lensChanged);
  on(apertureRadius, lensChanged);
  on(focusDistance, lensChanged);
}

void HalvixRenderer::lightFactorsChanged() {
  const HXSILightFactors record = lightFactorsRecord();
  if (m_renderer) m_renderer->SetLightFactors({record.physical, record.ambient, record.artificial, record.lem});
  writeToClient(ClientSetting::LightFactors);
}

// While writes are held they only go into a set, so a setting changed several times is written
// once, at release.
void HalvixRenderer::writeToClient(ClientSetting setting) {
  if (holdingClientWrites_) {
    heldClientWrites_.insert(setting);
    return;
  }
  write(setting);
}

void HalvixRenderer::write(ClientSetting setting) {
  switch (setting) {
    case ClientSetting::ToneMap: return _document->setToneMapParams(toneMapRecord());
    case ClientSetting::LightFactors: return _document->setLightFactors(lightFactorsRecord());
    case ClientSetting::EyeHeight: return _document->setEyeHeight(eyeHeight);
    case ClientSetting::Fov: return _document->setFov(fov);
    case ClientSetting::PointLightRadius: return _document->setPointLightRadius({pointLightRadius});
    case ClientSetting::PhysicalLightDiameter: return _document->setPhysicalLightDiameter({physicalLightDiameter});
  }
}

// Field of view is never counted as held, so a recorded Fov write is always sent.
bool HalvixRenderer::clientHolds(ClientSetting setting, const ClientSettings& answered) const {
  switch (setting) {
    case ClientSetting::ToneMap: return answered.toneMap == toneMapRecord();
    case ClientSetting::LightFactors: return answered.lightFactors == lightFactorsRecord();
    case ClientSetting::EyeHeight: return answered.eyeHeight == eyeHeight.get();
    case ClientSetting::Fov: return false;  // never read back from the client
    case ClientSetting::PointLightRadius: return answered.pointLightRadius == HXSIPointLightRadius{pointLightRadius};
    case ClientSetting::PhysicalLightDiameter:
      return answered.physicalLightDiameter == HXSIPhysicalLightDiameter{physicalLightDiameter};
  }
  return false;
}

// Order: hold writes, let take fill answered and set properties (whose observers record writes),
// then release against the answers.
void HalvixRenderer::takeClientSettings(const std::function<void(ClientSettings& answered)>& take) {
  ClientSettings answered;
  holdingClientWrites_ = true;
  try {
    take(answered);
  } catch (...) {
    // Nothing changed may stay unwritten, nor later changes held for good.
    releaseClientWrites({});
    throw;
  }
  releaseClientWrites(answered);
}

void HalvixRenderer::releaseClientWrites(const ClientSettings& answered) {
  holdingClientWrites_ = false;
  // Takes the recorded set and leaves it empty for the next hold; write bypasses holding, so
  // nothing is added meanwhile.
  std::set<ClientSetting> due = std::exchange(heldClientWrites_, {});
  // A setting the window took without changing it may still be one the client does not hold:
  // with nothing stored the client answers a radius of -1, the window keeps its 0 and hears no
  // change, yet the client must come to store that 0.
  for (ClientSetting setting : {ClientSetting::ToneMap, ClientSetting::LightFactors, ClientSetting::EyeHeight,
                                ClientSetting::PointLightRadius, ClientSetting::PhysicalLightDiameter})
    if (wasAnswered(setting, answered)) due.insert(setting);
  // A recorded setting the client did not answer compares its empty optional with the window's
  // value, is unequal, and is written.
  for (ClientSetting setting : due)
    if (!clientHolds(setting, answered)) write(setting);
}

bool HalvixRenderer::wasAnswered(ClientSetting setting, const ClientSettings& answered) {
  switch (setting) {
    case ClientSetting::ToneMap: return answered.toneMap.has_value();
    case ClientSetting::LightFactors: return answered.lightFactors.has_value();
    case ClientSetting::EyeHeight: return answered.eyeHeight.has_value();
    case ClientSetting::Fov: return false;
    case ClientSetting::PointLightRadius: return answered.pointLightRadius.has_value();
    case ClientSetting::PhysicalLightDiameter: return answered.physicalLightDiameter.has_value();
  }
  return false;
}

// Needs a live engine; both callers check m_renderer first.
void HalvixRenderer::queueCameraWith(float fieldOfView, bool depthOfField, float aperture, float focus) {
  // Everything not named here goes back to the engine as it is queued.
  const engine::Camera queued = m_renderer->queuedCamera();
  // An unchanged lens has nothing to queue (opening the camera popover asks with the queued
  // one); queuing it would only wait for the parameter lock.
  if (fieldOfView == queued.fov && depthOfField == queued.dof && aperture == queued.apertureRadius &&
      focus == queued.focusDistance)
    return;
  m_renderer->SetCamera(queued.position, queued.direction, queued.up, fieldOfView, queued.target, depthOfField, aperture,
                        focus);
}

void HalvixRenderer::updateTitle() {
  const bool depthOfField = m_renderer && m_renderer->queuedCamera().dof;
  char title[64];
  // The field of view is kept in radians: 0.785398 gives "FOV: 45.0  DOF: OFF"; snprintf cuts
  // anything past 63 characters.
  std::snprintf(title, sizeof title, "FOV: %.1f  DOF: %s", static_cast<double>(fov.get()) * 180.0 / std::numbers::pi,
                depthOfField ? "ON" : "OFF");
  cameraSettingsButtonTitle = title;
}

void HalvixRenderer::cameraChanged(const HXSICamera& camera) {
  // With the camera unlinked nothing is reported and no frame is skipped.
  if (!isCameraLinked) return;
  // Set before reporting, so the frame the client's echo produces is already marked.
  _shouldSkipNextFrame = true;
  _document->cameraChanged(camera);
}

void HalvixRenderer::dateTimeChanged(const HXSIDateTime& dateTime) {
  if (!isCameraLinked) return;
  _shouldSkipNextFrame = true;
  _document->dateTimeChanged(dateTime);
}

void HalvixRenderer::updateCameraSettingsPopover() {
  if (!m_renderer) return;
  const engine::Camera queued = m_renderer->queuedCamera();
  // Copies the queued camera into the properties; any observers these assignments run find the
  // lens equal to the queued one, so queueCameraWith returns before SetCamera.
  fov = queued.fov;
  dof = queued.dof;
  apertureRadius = queued.apertureRadius;
  focusDistance = queued.focusDistance;
}

void HalvixRenderer::finishedRendering(bool finished) {
  // The echo of a camera this window reported: the frame belongs to the old camera.
  if (_shouldSkipNextFrame.exchange(false)) return;
  draw(finished);
}

void HalvixRenderer::draw(bool done) { publish(done, false); }

void HalvixRenderer::publish(bool done, bool redrawn) {
  if (!m_renderer) return;
  auto image = std::make_shared<RenderedImage>();
  {
    // The guard is held only while the engine's image is copied; the copy is what gets posted.
    engine::ColorBufferGuard guard;
    *image = CopyPublishedImage(m_renderer->GetImage());
  }
  // An empty copy posts nothing.
  if (image->empty()) return;
  image->redrawn = redrawn;
  // A callback can run while the window drops its last reference; such a frame has no one
  // left to show it.
  auto self = weak_from_this().lock();
  if (!self) return;
  // The lambda holds a strong reference, so the renderer lives until the post runs; the delegate
  // is checked then, since the controller may have cleared it.
  platform::mainLoop()->post([self, image, done] {
    if (self->delegate_) self->delegate_->rendererDidRenderImage(*self, *image, MakeRenderInfo(), done);
  });
}

// Posts like publish; the delegate drops non-finite fractions.
void HalvixRenderer::updateProgress(float fraction) {
  auto self = weak_from_this().lock();
  if (!self) return;
  platform::mainLoop()->post([self, fraction] {
    if (self->delegate_) self->delegate_->rendererUpdateProgress(*self, fraction);
  });
}

void HalvixRenderer::updateMessage(const std::string& message) {
  auto self = weak_from_this().lock();
  if (!self) return;
  platform::mainLoop()->post([self, message] {
    if (self->delegate_) self->delegate_->rendererUpdateMessage(*self, message);
  });
}
