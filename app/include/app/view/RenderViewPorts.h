// What the render view needs from around it, as small interfaces so the view's behaviour runs
// and is tested without a display or a rendering engine:
//  - RenderViewRenderer: the window's renderer bridge, its engine and the host document;
//  - RenderViewSurface: the toolkit view's live state (size, pointer, buttons, modifiers).
// The delegate told about movements is declared with the view itself.
// All of it is used on the main thread only.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <optional>

#include "hostlink/HXIPC.h"
#include "app/view/NavigationInput.h"
#include "app/view/ZoomStep.h"
#include "engine/EngineTypes.h"

class RenderViewRenderer {
 public:
  virtual ~RenderViewRenderer() = default;

  // Engine: the queued camera and its setters.
  virtual engine::Camera queuedCamera() const = 0;
  virtual void setCamera(const engine::Camera& camera) = 0;
  virtual void setImageSize(uint32_t width, uint32_t height) = 0;
  virtual void startFastRendering() = 0;
  virtual void endFastRendering() = 0;
  // x from the left, y from the bottom, 0 to 1; the hit point in the path tracer's frame
  // (metres, Y up), empty when nothing is hit.
  virtual std::optional<Eigen::Vector3f> pick(float x, float y) = 0;
  virtual double julianDay() const = 0;
  virtual void setJulianDay(double julianDay) = 0;
  virtual float longitude() const = 0;  // of the queued sun settings, degrees
  virtual void setBackgroundSettings(const HXSIBackgroundSettings& settings) = 0;
  virtual view::SceneBox sceneBox() const = 0;

  // Bridge and host.
  virtual bool isCameraLinked() const = 0;
  virtual void setShouldSkipNextFrame(bool skip) = 0;
  virtual void dateTimeChanged(const HXSIDateTime& dateTime) = 0;
  // Each answers false, leaving the record as it was, when the host could not be asked.
  virtual bool requestCamera(HXSICamera* camera) = 0;
  virtual bool requestBackgroundSettings(HXSIBackgroundSettings* settings) = 0;
};

class RenderViewSurface {
 public:
  virtual ~RenderViewSurface() = default;
  virtual view::ViewSize boundsSize() const = 0;
  // The pointer now, in view coordinates, wherever it is (it may be outside the view).
  virtual view::ViewPoint pointerLocation() const = 0;
  // The live state, not the view's own press records: a release outside the window still counts.
  virtual uint32_t pressedMouseButtons() const = 0;
  virtual view::Modifiers modifiers() const = 0;
  virtual bool isKeyWindow() const = 0;
};
