// The rendering thread's side of the simulated sky: asking the sky thread for the queued sky,
// and handing what it drew to the path tracer.
//
// First frames: a window's first sky, a sky after an image background, and skies changed while
// the user drags (fast mode) come as a quick look first, a small panorama drawn in milliseconds,
// and then in full. Other changes keep the sky shown until the full one is ready, so that a
// change restarts the accumulation once, when its sky arrives.
#include "engine/RaytraceImpl.h"
#include "sky/SkyUpdater.h"

namespace engine {

bool RaytraceImpl::RequestSimulatedSky(bool skyShown) {
  if (!skyUpdater) {
    // No sky thread (the sky was never started): the engine's own drawing, which without an
    // atmosphere leaves the neutral map.
    CreateSimulationBackgroundTexture();
    UpdateOsprayBackgroundTexture();
    return true;
  }
  const bool nothingShown = !backgroundTexture;
  skyUpdater->Request(backgroundSimulationType(), sunSettings(), nothingShown || !skyShown || fastRendering());
  // Rather than a first frame without its sky, wait the few milliseconds of the quick look
  // (closing the window ends the wait).
  if (nothingShown) skyUpdater->WaitForPanorama([this] { return quitRequested.load(); });
  return false;
}

bool RaytraceImpl::TakeSimulatedSky() {
  if (!skyUpdater) return false;
  std::optional<SkyPanorama> sky = skyUpdater->Take();
  if (!sky) return false;
  backgroundImage.reset();
  backgroundBuffer = std::move(sky->pixels);
  backgroundImageWidth = sky->width;
  backgroundImageHeight = sky->height;
  skyLight = sky->light;
  UpdateOsprayBackgroundTexture();
  return true;
}

}  // namespace engine
