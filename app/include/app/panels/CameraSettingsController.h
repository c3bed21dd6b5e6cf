// The camera settings popover: field of view in degrees, depth of field on or off, aperture
// radius in millimetres and focus distance, shown and edited through the window's renderer
// bridge, whose properties queue each change in the engine. Degrees and millimetres go
// through the registered value transformers.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/HalvixRenderer.h"
#include "platform/Binding.h"
#include "platform/Observable.h"

class CameraSettingsController {
 public:
  explicit CameraSettingsController(std::shared_ptr<HalvixRenderer> renderer) : renderer(std::move(renderer)) {}
  CameraSettingsController(const CameraSettingsController&) = delete;
  CameraSettingsController& operator=(const CameraSettingsController&) = delete;

  // Takes the engine's queued lens into the renderer's properties, then binds the view's.
  void loadView();

  // The user closed the popover (clicked elsewhere, pressed Esc): the window lets both go.
  std::function<void()> onClose;
  void close() {
    if (auto handler = std::exchange(onClose, nullptr)) handler();
  }

  std::shared_ptr<HalvixRenderer> renderer;
  // The renderer's `fov` (radians) and `apertureRadius` (metres) in the popover's units.
  platform::Observable<double> fieldOfViewDegrees;
  platform::Observable<double> apertureMillimetres;

 private:
  // Declared after the properties they bind.
  std::unique_ptr<platform::Binding<float, double>> fieldOfViewBinding_;
  std::unique_ptr<platform::Binding<float, double>> apertureBinding_;
};
