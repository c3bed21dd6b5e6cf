#include "engine/FramePublisher.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Locks.h"

namespace engine {

void FramePublisher::Publish(std::unique_ptr<uint8_t[]> bytes, uint32_t width, uint32_t height,
                             uint32_t resetSerial) {
  ColorBufferGuard guard;
  colorBuffer_ = std::move(bytes);
  width_ = width;
  height_ = height;
  resetSerial_ = resetSerial;
}

FramePublisher::Withdrawn FramePublisher::Withdraw() {
  Withdrawn withdrawn;
  withdrawn.kept = std::move(previousColorBuffer_);
  ColorBufferGuard guard;
  withdrawn.published = std::move(colorBuffer_);
  width_ = 0;
  height_ = 0;
  resetSerial_ = 0;
  return withdrawn;
}

PublishedImage FramePublisher::Image() const { return {colorBuffer_.get(), width_, height_, resetSerial_}; }

float FramePublisher::MeanChannelDifference() const {
  const size_t pixels = size_t{width_} * height_;
  if (pixels == 0) return 0.0f;
  const uint8_t* current = colorBuffer_.get();
  const uint8_t* previous = previousColorBuffer_.get();
  uint64_t sum = 0;
  for (size_t i = 0; i < pixels * 4; i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const int a = current ? current[i + c] : 0;
      const int b = previous ? previous[i + c] : 0;
      sum += static_cast<uint64_t>(std::abs(a - b));
    }
  }
  return static_cast<float>(sum) / static_cast<float>(3 * pixels);
}

void FramePublisher::KeepForComparison() {
  // Nothing published compares as black, as a missing copy does.
  if (!colorBuffer_) {
    previousColorBuffer_.reset();
    return;
  }
  // Reused between restarts, which free it whenever the size may have changed.
  if (!previousColorBuffer_) previousColorBuffer_ = std::make_unique<uint8_t[]>(Bytes());
  std::copy_n(colorBuffer_.get(), Bytes(), previousColorBuffer_.get());
}

}  // namespace engine
