// Starting, resuming and reloading a model window's rendering. Each setting the client stores
// comes back through the renderer's properties, which queue it in the engine; a value the
// client does not have (negative, or not a number) gives way to the window's default, which is
// written back to the client, once per setting.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/HalvixController.h"
#include "app/panels/TerminationValue.h"
#include "engine/Resources.h"
#include "platform/MainLoop.h"
#include "platform/SystemLog.h"

namespace {

constexpr float kDefaultExposure = 1.0f;
constexpr float kDefaultGamma = 1.8f;
constexpr float kDefaultEyeHeight = 1.0f;
constexpr int32_t kLastBackgroundType = engine::BackgroundType_Image;
constexpr int32_t kLastSkyType = engine::BackgroundSimulation_Cloudy2;

bool isPositive(float value) { return value > 0; }  // false for NaN too
float notNegative(float value) { return value >= 0 ? value : 0.0f; }

int32_t clampToInt32(long value) {
  return static_cast<int32_t>(
      std::clamp<long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void HalvixController::prepareRendering(bool resume) {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine) return;
  // The scene may only be rebuilt while nothing renders: a resume belongs to a reload, and a
  // window starts rendering once.
  if (resume && !isReloading_) {
    platform::systemLog("Ignored a request to resume rendering of \"" + document_->modelGUID() +
                        "\" that no reload asked for.");
    return;
  }
  if (!resume && hasPreparedRendering_) {
    platform::systemLog("Ignored a second request to start rendering of \"" + document_->modelGUID() + "\".");
    return;
  }
  // The engine renders at the window's size, so the window must exist first.
  if (!window_) showWindow();

  showMessage("Processing objects...");
  // Preparing keeps the loop busy for seconds; the window shows its controls and this text first.
  window_->paintNow();
  engine->PrepareRendering(resume);
  if (resume) {
    engine->ResumeRendering();
    isReloading_ = false;
    window_->setBlocking(false);
    return;
  }

  initializeScene();
  updateDateTime();

  // What the client answers is what it holds: the settings go to the engine at once, and back
  // to the client only where the window's fall-backs or checks changed them.
  renderer_->takeClientSettings([this](HalvixRenderer::ClientSettings& answered) {
    takeToneMapping(answered);
    takeLightFactors(answered);
    takeLightSizes(answered);
    takeBackground();
    takeTermination();
    const float eyeHeight = document_->eyeHeight();
    answered.eyeHeight = eyeHeight;
    renderer_->eyeHeight = isPositive(eyeHeight) ? eyeHeight : kDefaultEyeHeight;
  });

  // The first pass builds the sky or loads the image before anything shows; the engine's own
  // texts replace this one from then on.
  showMessage(preparingMessage());
  isUserInteractionEnabled = true;
  hasPreparedRendering_ = true;
  // The window shows a cheap first look at once rather than wait for a full pass.
  engine->SetFirstLook(true);
  engine->StartRenderingLoop();
}

std::string HalvixController::preparingMessage() const {
  return renderer_->renderer()->backgroundType() == engine::BackgroundType_Image ? "Loading the background image..."
                                                                        : "Preparing the simulated sky...";
}

void HalvixController::takeToneMapping(HalvixRenderer::ClientSettings& answered) {
  HXSIToneMapParams stored{-1, -1};
  document_->getToneMapParams(&stored);
  answered.toneMap = stored;
  float exposure = stored.exposure;
  float gamma = stored.gamma;
  if (!(stored.exposure >= 0)) {
    // A vanished client answers 0, which would render black.
    exposure = document_->exposure();
    if (!isPositive(exposure)) exposure = kDefaultExposure;
    gamma = document_->gamma();
  }
  // A stored gamma of zero would divide by zero in the engine's conversion.
  if (!isPositive(gamma)) gamma = kDefaultGamma;
  renderer_->exposure = exposure;
  renderer_->gamma = gamma;
}

void HalvixController::takeLightFactors(HalvixRenderer::ClientSettings& answered) {
  HXSILightFactors stored{-1, -1, -1, -1};
  document_->getLightFactors(&stored);
  answered.lightFactors = stored;
  if (stored.physical >= 0) {
    renderer_->physical = stored.physical;
    renderer_->ambient = stored.ambient / kAmbientScale;
    renderer_->artificial = stored.artificial;
    renderer_->lem = stored.lem;
  } else {
    renderer_->physical = 10.0f;
    renderer_->ambient = 20.0f;
    renderer_->artificial = 10.0f;
    renderer_->lem = 10.0f;
  }
}

void HalvixController::takeLightSizes(HalvixRenderer::ClientSettings& answered) {
  HXSIPointLightRadius radius{-1};
  document_->getPointLightRadius(&radius);
  answered.pointLightRadius = radius;
  renderer_->pointLightRadius = notNegative(radius.radius);
  HXSIPhysicalLightDiameter diameter{-1};
  document_->getPhysicalLightDiameter(&diameter);
  answered.physicalLightDiameter = diameter;
  renderer_->physicalLightDiameter = notNegative(diameter.diameter);
}

void HalvixController::takeBackground() {
  engine::RaytraceImpl& engine = *renderer_->renderer();
  int32_t type = document_->backgroundType();
  int32_t skyType = document_->backgroundSimulationType();
  if (type < 0 || type > kLastBackgroundType) {
    type = engine::BackgroundType_SimulatedSky;
    skyType = engine::BackgroundSimulation_ClearSky;
  }
  engine.SetBackgroundType(static_cast<engine::BackgroundType>(type));
  if (skyType < 0 || skyType > kLastSkyType) skyType = engine::BackgroundSimulation_ClearSky;
  engine.SetBackgroundSimulationType(static_cast<engine::BackgroundSimulationType>(skyType));

  const std::wstring name = engine::WidenUtf8(document_->backgroundTexture().value_or(""));
  int32_t offset = document_->backgroundTextureOffset();
  const bool stored = !name.empty() && offset >= 0 && offset <= 359 && engine.GetBackgroundTextureIndex(name) >= 0;
  if (stored) {
    engine.SetBackgroundTexture(name);
  } else {
    // Without any background image there is no first one to fall back on; the engine keeps
    // its own choice.
    if (!engine.backgroundTextureNames().empty()) engine.SetBackgroundTexture(engine.backgroundTextureNames().front());
    offset = 0;
  }
  engine.SetBackgroundOffset(offset);
}

void HalvixController::takeTermination() {
  const platform::TerminationSettings settings = services_.settingsFile->termination();
  const platform::TerminationSettings fallbacks;
  const auto positive = [](long stored, long fallback, const char* key) {
    return clampToInt32(PositiveTerminationValue(stored, fallback, std::string(key) + " in the settings file"));
  };
  int32_t value = 0;
  switch (settings.criteria) {
    case engine::TerminationCriteria_Time: value = positive(settings.time, fallbacks.time, "Termination/Time"); break;
    case engine::TerminationCriteria_Samples:
      value = positive(settings.samples, fallbacks.samples, "Termination/Samples");
      break;
    case engine::TerminationCriteria_Automatic: value = clampToInt32(settings.autoParam); break;
    default: return;  // an unknown criterion leaves the engine's own setting
  }
  renderer_->renderer()->SetTerminationCriteria(static_cast<engine::TerminationCriteria>(settings.criteria), value);
}

void HalvixController::reload() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine || !window_) return;
  // Before the first start no thread would resume after the model came back, and without a
  // client nobody would send it: either way the window would stay blocked for good.
  if (!hasPreparedRendering_ || isReloading_) return;
  if (!document_->isConnected()) {
    showMessage("The model cannot be reloaded: the modelling program is no longer connected.");
    return;
  }
  auto keepAlive = shared_from_this();
  window_->setBlocking(true);
  isReloading_ = true;
  showMessage("Reloading...");
  engine->PauseRendering();
  while (!engine->IsPausing()) {
    engine::Sleep(10);
    // Frames of the pausing engine and calls of the client keep arriving meanwhile; one of
    // them may close the window.
    platform::mainLoop()->servePending(0);
    engine = renderer_->renderer();
    if (!engine) return;
  }
  engine->scene().ClearModelData();
  document_->reload();
}
