#include "app/panels/LightFactorSwitch.h"

LightFactorSwitch::LightFactorSwitch(platform::Observable<float>& factor, float fallback)
    : factor_(factor), remembered_(fallback) {
  follow(factor_);
  observation_ = factor_.subscribe([this](float value) { follow(value); });
}

void LightFactorSwitch::follow(float factor) {
  if (factor > 0) remembered_ = factor;
  isOn = factor > 0;
}

void LightFactorSwitch::toggle() { factor_ = isOn ? 0.0f : remembered_; }
