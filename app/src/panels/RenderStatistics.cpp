#include "app/panels/RenderStatistics.h"

#include <cstdio>

namespace {

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", value);
  return text;
}

}  // namespace

void RenderStatistics::frameShown(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  showSize();
}

void RenderStatistics::showSize() {
  if (width_ == 0) return;
  renderTime1 = std::to_string(width_) + " × " + std::to_string(height_) + " px, " + std::to_string(samples_) +
                (samples_ == 1 ? " sample" : " samples");
}

void RenderStatistics::messageArrived(const std::string& message, double now) {
  int samples = 0;
  double time = 0;
  if (std::sscanf(message.c_str(), "Rendering finished. Samples=%d Time=%lfs", &samples, &time) == 2) {
    renderTime2 = seconds(time);
    finishedAfter_ = time;
  } else if (std::sscanf(message.c_str(), "Rendering in progress: %d samples.", &samples) == 1) {
    if (samples_ == 0 || samples <= samples_)
      startedAt_ = now;
    else if (finishedAfter_)
      startedAt_ = now - *finishedAfter_;
    finishedAfter_.reset();
    renderTime2 = seconds(now - startedAt_);
  } else {
    return;
  }
  samples_ = samples;
  showSize();
}
