// The statistics view's two render-time fields, read from what the window already receives:
// the frames' size and the engine's status texts ("Rendering in progress: N samples." after
// each pass, "Rendering finished. Samples=N Time=Ts" at the end). A sample count that does not
// grow marks a restarted rendering, from which the elapsed time counts. Passes that follow a
// finished rendering without restarting it (the engine re-tones the image after an exposure
// change) count on from its time: the idle time in between was not spent rendering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Observable.h"

class RenderStatistics {
 public:
  // "<width> × <height> px, <samples> samples"
  platform::Observable<std::string> renderTime1;
  // "<seconds> s" since the rendering restarted, or the engine's time once finished
  platform::Observable<std::string> renderTime2;

  void frameShown(uint32_t width, uint32_t height);
  // `now` in seconds of a steady clock.
  void messageArrived(const std::string& message, double now);

 private:
  void showSize();

  uint32_t width_ = 0, height_ = 0;
  int samples_ = 0;
  double startedAt_ = 0;
  // The engine's time of the last finished rendering, until a pass follows it.
  std::optional<double> finishedAfter_;
};
