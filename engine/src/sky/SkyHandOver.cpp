// The rendering thread's side of the simulated sky: asking the sky thread for the queued sky,
// and handing what it drew to the path tracer.
//
// First frames: a window's first sky, a sky after an image background, skies changed while
// the user drags (fast mode) and every sky change of a window that shows first looks come as a
// quick look first, a small panorama drawn in milliseconds, and then in full. (A first look's
// passes are no samples, so the accumulation still begins once, under the full sky.) Without
// first looks, other changes keep the sky shown until the full one is ready, so that a change
// restarts the accumulation once, when its sky arrives.
#include "sky/Background.h"
#include "sky/SkyUpdater.h"

namespace engine {

bool Background::RequestSimulatedSky(bool skyShown) {
  if (!skyUpdater_) {
    // No sky thread (the sky was never started): the engine's own drawing, which without an
    // atmosphere leaves the neutral map.
    CreateSimulationBackgroundTexture();
    UpdateOsprayBackgroundTexture();
    return true;
  }
  const bool nothingShown = !backgroundTexture_;
  const RenderSettings& asked = settings();
  skyUpdater_->Request(asked.background.simulationType, asked.background.sun,
                       nothingShown || !skyShown || asked.fastRendering || quickLookForEveryChange_);
  // Rather than a first frame without its sky, the rendering thread waits the few milliseconds
  // of the quick look, once it has let go of the parameter lock.
  firstSkyAsked_ = nothingShown;
  return false;
}

bool Background::FirstSkyAsked() const { return firstSkyAsked_ && !backgroundTexture_; }

void Background::WaitForFirstSky() {
  // Closing the window ends the wait, and so does a drawing that failed.
  skyUpdater_->WaitForPanorama([this] { return quit_.load(); });
}

bool Background::StandInForFailedSky() {
  if (!skyUpdater_) return false;
  const std::optional<SkyLight> light = skyUpdater_->TakeFailure();
  // A sky shown already (an earlier sky, the background image) stays, with its light, until
  // one is drawn.
  if (!light || (backgroundTexture_ && backgroundBuffer_)) return false;
  // The plain background has no sun of its own: the sun light is the moment asked for.
  skyLight_ = *light;
  UpdateOsprayBackgroundTexture();
  return true;
}

bool Background::TakeSimulatedSky() {
  if (!skyUpdater_) return false;
  std::optional<SkyPanorama> sky = skyUpdater_->Take();
  if (!sky) return false;
  backgroundImage_.reset();
  backgroundBuffer_ = std::move(sky->pixels);
  backgroundImageWidth_ = sky->width;
  backgroundImageHeight_ = sky->height;
  skyLight_ = sky->light;
  UpdateOsprayBackgroundTexture();
  return true;
}

}  // namespace engine
