// An engine's published image and the copy its automatic termination compares with. The
// rendering thread publishes; the interface copies under Lock_ColorBuffer; a restart withdraws
// both, since the next image may have another size.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// The published 8-bit image: blue, green, red, 255 per pixel, rows of exactly 4 x width bytes,
// bottom row first. Borrowed: valid only while the reader holds Lock_ColorBuffer.
struct PublishedImage {
  const uint8_t* pixels = nullptr;  // null when nothing is published since the last restart
  uint32_t width = 0;
  uint32_t height = 0;
  // The last reset request (RequestReset) applied before this image's accumulation began: a
  // reader that asked for a reset knows the images that already show what it queued.
  uint32_t resetSerial = 0;
};

class FramePublisher {
 public:
  // Rendering thread: hands over a converted image, taking Lock_ColorBuffer only for the swap.
  void Publish(std::unique_ptr<uint8_t[]> bytes, uint32_t width, uint32_t height, uint32_t resetSerial);
  // Both images' memory, once withdrawn: the caller frees it where it holds no lock (a large
  // image takes milliseconds to free).
  struct Withdrawn {
    std::unique_ptr<uint8_t[]> published;
    std::unique_ptr<uint8_t[]> kept;
  };
  // Both images go (the published one under Lock_ColorBuffer): nothing is shown until the next
  // publication.
  [[nodiscard]] Withdrawn Withdraw();
  // The caller holds Lock_ColorBuffer and copies before releasing it.
  PublishedImage Image() const;

  // Rendering thread, the only writer, so no lock: the mean absolute per-channel change since
  // the kept copy (a missing image counts as black), then keeping the current one.
  float MeanChannelDifference() const;
  void KeepForComparison();

 private:
  size_t Bytes() const { return size_t{width_} * height_ * 4; }

  std::unique_ptr<uint8_t[]> colorBuffer_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t resetSerial_ = 0;
  // The size of the image it holds is the published one's: both go at every restart.
  std::unique_ptr<uint8_t[]> previousColorBuffer_;
};

}  // namespace engine
