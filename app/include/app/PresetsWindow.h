// The presets window as its model window drives it. Each model window may own one; the window
// works without it (no presets are loaded, no animation runs).
#pragma once

#include <memory>

#include "app/RenderedImage.h"
#include "platform/Observable.h"

class HalvixRenderer;

class PresetsWindow {
 public:
  virtual ~PresetsWindow() = default;
  // The model window has loaded: the presets window takes its renderer and loads its own
  // window without showing it.
  virtual void loadWindow(std::shared_ptr<HalvixRenderer>) {}
  // Loads the model's presets from the client.
  virtual void initializeScene() = 0;
  // Every frame the window shows; a running animation advances on frames marked done.
  virtual void rendererDidRenderImage(const RenderedImage& image, bool done) = 0;
  // The user moved the camera (camera-path recording).
  virtual void didMoveCamera() = 0;
  // Esc: stops a running animation.
  virtual void cancelOperation() = 0;
  virtual void show() {}
  // Hides the window; it can be shown again.
  virtual void close() = 0;

  // On screen; turns false however the window was closed, so the model window's presets
  // button can follow it.
  platform::Observable<bool> isVisible{false};
};
