// The eye-height popover, opened from the footer's eye-height button: a field and a stepper
// for the renderer bridge's eye height in inches, which is stored in the host's model. A
// negative height becomes 0.5, one above the maximum becomes the maximum, and text that does
// not read as a length puts the current height back into the field.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <string>

#include "app/HalvixRenderer.h"
#include "platform/Observable.h"

class HalvixEyeHeightController {
 public:
  HalvixEyeHeightController(std::shared_ptr<HalvixRenderer> renderer, float maxEyeHeight)
      : renderer(std::move(renderer)), maxEyeHeight(maxEyeHeight) {}

  void loadView();
  // Actions.
  void takeEyeHeightFromTextField(const std::string& text);
  void takeEyeHeightFromStepper(double value);

  // The user closed the popover (clicked elsewhere, pressed Esc): the window lets both go.
  std::function<void()> onClose;
  void close() {
    if (auto handler = std::exchange(onClose, nullptr)) handler();
  }

  std::shared_ptr<HalvixRenderer> renderer;
  const float maxEyeHeight;
  platform::Observable<std::string> fieldText;
  platform::Observable<double> stepperValue{0.0};
  double stepperMaximum = 0;

 private:
  void constrainAndUpdateValue(double value);
};
