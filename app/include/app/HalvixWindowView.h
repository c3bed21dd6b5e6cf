// What a model window's controller needs of its window. The wx frame implements it for the
// application, a fake for the tests. Everything else the window shows (status text, progress,
// date and time, model name, statistics, the link button) it takes from the controller's and
// the renderer's observable properties.
#pragma once

#include <cstdint>

#include "app/RenderedImage.h"

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class HalvixWindowView {
 public:
  virtual ~HalvixWindowView() = default;

  // Shows the window and brings the application to the front.
  virtual void display() = 0;
  // The render view's size in whole pixels: the size the engine renders at.
  virtual PixelSize renderViewSize() const = 0;
  virtual void showImage(const RenderedImage& image) = 0;
  // Fly (true) or walk: the two mode buttons and the render view's camera move mode.
  virtual void setFlyMode(bool fly) = 0;
  // A cover over the whole window that takes every click while a reload runs.
  virtual void setBlocking(bool blocking) = 0;
  // The image capture's progress sheet over the window: it shows the controller's capture
  // progress and status, and its Cancel button sends cancelImageCapture.
  virtual void beginCaptureSheet() = 0;
  virtual void endCaptureSheet() = 0;
  // Ends the render view's fast preview and cancels its pending timers, which would otherwise
  // change the engine's size or camera under a capture.
  virtual void stopNavigation() = 0;
  // Draws what changed at once: the caller is about to keep the main loop busy for a while.
  virtual void paintNow() {}
};
