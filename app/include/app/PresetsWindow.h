// The presets window as its model window drives it. Each model window may own one; the window
// works without it (no presets are loaded, no animation runs).
#pragma once

#include "app/RenderedImage.h"

class PresetsWindow {
 public:
  virtual ~PresetsWindow() = default;
  // Loads the model's presets from the client.
  virtual void initializeScene() = 0;
  // Every frame the window shows; a running animation advances on frames marked done.
  virtual void rendererDidRenderImage(const RenderedImage& image, bool done) = 0;
  // The user moved the camera (camera-path recording).
  virtual void didMoveCamera() = 0;
  // Esc: stops a running animation.
  virtual void cancelOperation() = 0;
  virtual void close() = 0;
};
