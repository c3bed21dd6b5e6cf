// A header toggle over one of the renderer bridge's light factors (ambient light, light-
// emitting materials): off sets the factor to 0 and remembers it, on gives it back. The
// toggle's state follows the factor, however it changes (a light set, the host's settings).
#pragma once

#include "platform/Observable.h"

class LightFactorSwitch {
 public:
  // `fallback` is what switching on gives when no earlier non-zero factor is known.
  LightFactorSwitch(platform::Observable<float>& factor, float fallback);
  LightFactorSwitch(const LightFactorSwitch&) = delete;
  LightFactorSwitch& operator=(const LightFactorSwitch&) = delete;

  platform::Observable<bool> isOn;
  void toggle();

 private:
  void follow(float factor);

  platform::Observable<float>& factor_;
  float remembered_;
  platform::Subscription observation_;
};
