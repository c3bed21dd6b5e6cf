#include "app/HalvixRenderer.h"

#include <numbers>
#include <cstdio>

#include "app/Utf32Text.h"
#include "engine/Locks.h"
#include "platform/MainLoop.h"

const char* const HalvixRenderInfoKey_RenderTime = "RenderTime";
const char* const HalvixRenderInfoKey_RenderTimeAA = "RenderTimeAA";
const char* const HalvixRenderInfoKey_RenderBlockCallCount = "RenderBlockCallCount";

namespace {

void FinishRenderingCallback(void* context, bool finished) {
  static_cast<HalvixRenderer*>(context)->finishedRendering(finished);
}
void UpdateProgressCallback(void* context, float fraction) {
  static_cast<HalvixRenderer*>(context)->updateProgress(fraction);
}
void UpdateMessageCallback(void* context, const wchar_t* text) {
  static_cast<HalvixRenderer*>(context)->updateMessage(Utf8FromUtf32(text));
}

RenderInfo MakeRenderInfo() {
  return {{HalvixRenderInfoKey_RenderTime, 0}, {HalvixRenderInfoKey_RenderTimeAA, 0},
          {HalvixRenderInfoKey_RenderBlockCallCount, 0}};
}

}  // namespace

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
  observations_.clear();
  deallocRenderer();
}

void HalvixRenderer::installCallbacks() {
  m_renderer->SetCallbacks(
      {FinishRenderingCallback, this, UpdateProgressCallback, this, UpdateMessageCallback, this});
}

void HalvixRenderer::deallocRenderer() {
  if (!m_renderer) return;
  m_renderer->QuitRenderingLoop();
  m_renderer.reset();
}

void HalvixRenderer::observeSettings() {
  auto toneMapChanged = [this] {
    if (m_renderer) {
      m_renderer->SetExposure(exposure);
      m_renderer->SetGamma(gamma);
    }
    _document->setToneMapParams(HXSIToneMapParams{exposure, gamma});
    // The engine re-tone-maps with its next pass; until then the last image is shown again.
    publish(true, true);
  };
  auto lensChanged = [this] {
    if (!m_renderer) return;
    queueCameraWith(m_renderer->queuedCamera().fov, dof, apertureRadius, focusDistance);
    updateTitle();
  };
  auto on = [this](auto& property, auto action) {
    observations_.push_back(property.subscribe([action](const auto&) { action(); }));
  };
  on(exposure, toneMapChanged);
  on(gamma, toneMapChanged);
  on(eyeHeight, [this] { _document->setEyeHeight(eyeHeight); });
  on(fov, [this] {
    if (m_renderer) {
      const engine::Camera& queued = m_renderer->queuedCamera();
      queueCameraWith(fov, queued.dof, queued.apertureRadius, queued.focusDistance);
    }
    _document->setFov(fov);
    updateTitle();
  });
  on(physical, [this] { lightFactorsChanged(); });
  on(ambient, [this] { lightFactorsChanged(); });
  on(artificial, [this] { lightFactorsChanged(); });
  on(lem, [this] { lightFactorsChanged(); });
  on(pointLightRadius, [this] {
    if (m_renderer) m_renderer->SetPointLightRadius(pointLightRadius);
    _document->setPointLightRadius(HXSIPointLightRadius{pointLightRadius});
  });
  on(physicalLightDiameter, [this] {
    if (m_renderer) m_renderer->SetPhysicalLightDiameter(physicalLightDiameter);
    _document->setPhysicalLightDiameter(HXSIPhysicalLightDiameter{physicalLightDiameter});
  });
  on(dof, lensChanged);
  on(apertureRadius, lensChanged);
  on(focusDistance, lensChanged);
}

void HalvixRenderer::lightFactorsChanged() {
  const engine::LightFactors factors{physical, ambient * kAmbientScale, artificial, lem};
  if (m_renderer) m_renderer->SetLightFactors(factors);
  _document->setLightFactors(HXSILightFactors{factors.physical, factors.ambient, factors.artificial, factors.lem});
}

void HalvixRenderer::queueCameraWith(float fieldOfView, bool depthOfField, float aperture, float focus) {
  // Everything not named here goes back to the engine as it is queued.
  const engine::Camera queued = m_renderer->queuedCamera();
  m_renderer->SetCamera(queued.position, queued.direction, queued.up, fieldOfView, queued.target, depthOfField, aperture,
                        focus);
}

void HalvixRenderer::updateTitle() {
  const bool depthOfField = m_renderer && m_renderer->queuedCamera().dof;
  char title[64];
  std::snprintf(title, sizeof title, "FOV: %.1f  DOF: %s", static_cast<double>(fov.get()) * 180.0 / std::numbers::pi,
                depthOfField ? "ON" : "OFF");
  cameraSettingsButtonTitle = title;
}

void HalvixRenderer::cameraChanged(const HXSICamera& camera) {
  if (!isCameraLinked) return;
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
    engine::ColorBufferGuard guard;
    *image = CopyPublishedImage(m_renderer->GetImage());
  }
  if (image->empty()) return;
  image->redrawn = redrawn;
  // A callback can run while the window drops its last reference; such a frame has no one
  // left to show it.
  auto self = weak_from_this().lock();
  if (!self) return;
  platform::mainLoop()->post([self, image, done] {
    if (self->delegate_) self->delegate_->rendererDidRenderImage(*self, *image, MakeRenderInfo(), done);
  });
}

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
