#include "app/panels/HalvixEyeHeightController.h"

#include "app/panels/InchText.h"

namespace {

constexpr double kHeightForNegative = 0.5;

}  // namespace

void HalvixEyeHeightController::loadView() {
  stepperMaximum = maxEyeHeight;
  stepperValue = renderer->eyeHeight.get();
  fieldText.set(FormatInches(renderer->eyeHeight.get()));
}

void HalvixEyeHeightController::takeEyeHeightFromTextField(const std::string& text) {
  if (const auto parsed = ParseInches(text)) {
    constrainAndUpdateValue(*parsed);
  } else {
    // The field may already show this text, so it is set even when equal.
    fieldText.set(text);
    fieldText.set(FormatInches(renderer->eyeHeight.get()));
  }
}

void HalvixEyeHeightController::takeEyeHeightFromStepper(double value) { constrainAndUpdateValue(value); }

void HalvixEyeHeightController::constrainAndUpdateValue(double value) {
  if (value < 0) value = kHeightForNegative;
  if (value > maxEyeHeight) value = maxEyeHeight;
  fieldText.set(FormatInches(value));
  stepperValue = value;
  renderer->eyeHeight = static_cast<float>(value);
}
