// The background's lights, and applying a changed background: the simulated sky asked of the
// sky thread, or the background image loaded and turned.
#include "sky/Background.h"

#include "sky/SkyUpdater.h"
#include "skykit/Atmosphere.h"

namespace engine {

Background::Background(const RenderSettings& queued, Scene& scene, std::function<void()> wake,
                       const std::atomic<bool>& quit)
    : queued_(queued), followed_(&queued), scene_(scene), wake_(std::move(wake)), quit_(quit) {}

Background::~Background() = default;

void Background::UseAtmosphere(std::unique_ptr<SilverLining::Atmosphere> atmosphere) {
  atmosphere_ = std::move(atmosphere);
}

void Background::MakeLights() {
  environmentLight_.reset(ospNewLight("hdri"));
  ospSetBool(environmentLight_, "visible", true);
  ospSetFloat(environmentLight_, "intensity", 1.0f);
  ospCommit(environmentLight_);

  sunLight_.reset(ospNewLight("distant"));
  ospSetBool(sunLight_, "visible", true);
  ospCommit(sunLight_);
}

void Background::ReleaseTracerObjects() {
  sunLight_.reset();
  environmentLight_.reset();
  backgroundTexture_.reset();
}

bool Background::Apply(const RenderSettings& settings, const BackgroundSettings& applied, bool stale, bool changed) {
  // Everything the update does reads `settings`, not the queued ones, which the setters go on
  // writing meanwhile.
  struct Following {
    Background& background;
    ~Following() { background.followed_ = &background.queued_; }
  } following{*this};
  followed_ = &settings;
  const BackgroundSettings& queued = settings.background;
  firstSkyAsked_ = false;
  const bool typeChanged = stale || queued.type != applied.type;
  if (queued.type == BackgroundType_SimulatedSky) {
    const bool skyChanged = typeChanged || queued.simulationType != applied.simulationType || !(queued.sun == applied.sun);
    const bool shownAtOnce = skyChanged && RequestSimulatedSky(!typeChanged);
    return TakeSimulatedSky() || shownAtOnce || StandInForFailedSky();
  }
  if (!changed) return false;
  if (queued.type != BackgroundType_Image) return typeChanged;
  if (typeChanged) {
    // A sky still being drawn would never be shown.
    if (skyUpdater_) skyUpdater_->Cancel();
    LoadBackgroundTexture();
  } else if (queued.textureName != applied.textureName) {
    LoadBackgroundTexture();
  } else if (queued.offset == applied.offset) {
    return false;
  }
  ApplyOffsetToTexture();
  UpdateOsprayBackgroundTexture();
  return true;
}

bool Background::AwaitingFullSky() const { return skyUpdater_ && skyUpdater_->AwaitingFullSky(); }

void Background::SetSkyFaceSize(int32_t width, int32_t height) {
  skyFaceWidth_ = width;
  skyFaceHeight_ = height;
}

void Background::SetBackgroundBuffer(std::shared_ptr<float[]> pixels, int32_t width, int32_t height) {
  backgroundBuffer_ = std::move(pixels);
  backgroundImageWidth_ = width;
  backgroundImageHeight_ = height;
}

}  // namespace engine
