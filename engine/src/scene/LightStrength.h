// A host light's colour split into hue and brightness: the host puts the brightness into the
// largest colour component.
#pragma once

#include <algorithm>

#include "engine/Scene.h"

namespace engine {

struct LightStrength {
  float colour[3];   // the largest component is 1
  float brightness;  // the largest component of the colour as sent
};

// A black light (or one whose components are all negative or NaN) is white with brightness 0:
// it stays in the light list, so the lists keep their order, but emits nothing, instead of
// dividing by zero.
inline LightStrength StrengthOf(const Light& light) {
  const float* c = light.color;
  const float m = std::max({c[0], c[1], c[2]});
  if (!(m > 0.0f)) return {{1.0f, 1.0f, 1.0f}, 0.0f};
  return {{c[0] / m, c[1] / m, c[2] / m}, m};
}

}  // namespace engine
