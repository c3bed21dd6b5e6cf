// Frame buffer. Channel layouts (row 0 is the bottom row everywhere):
//   COLOR     RGBA32F: 4 floats per pixel (RGBA8/SRGBA: 4 bytes); after image operations
//   ACCUM     4 floats per pixel, the running mean of all frames since the last reset
//   VARIANCE  4 floats per pixel, the running mean of every second frame
//   DEPTH     1 float per pixel, distance to the first hit of the latest frame (inf: none)
//   NORMAL    3 floats per pixel, running mean of the first hit's world-space shading normal
//   ALBEDO    3 floats per pixel, running mean of the first hit's albedo (background colour
//             where nothing is hit)
//   VISIBILITY 1 float per pixel, running mean of the share of the first hit's sampled direct
//             light that reached it (a guide that shows the denoiser where shadows fall)
// Without ACCUM every frame replaces the previous one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/Object.h"
#include "fb/ImageOperation.h"

namespace tracer {

// What a path delivers for one pixel.
struct PixelSample {
  vec4f color;
  float depth = kInfinity;
  vec3f normal;
  vec3f albedo;
  float visibility = 0.f;
};

// Leaves the elements a resize adds unwritten, so that the frame buffer can fill its planes
// side by side on the thread pool instead of zeroing megabytes on the thread that makes it.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}  // NOLINT: as std::allocator
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* item, Args&&... args) {
    ::new (static_cast<void*>(item)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using PixelPlane = std::vector<T, UnfilledAllocator<T>>;

class FrameBuffer : public Object {
 public:
  static constexpr int kTileSize = 16;

  FrameBuffer(int width, int height, OSPFrameBufferFormat format, uint32_t channels);

  int width() const { return width_; }
  int height() const { return height_; }
  bool hasChannel(OSPFrameBufferChannel c) const { return (channels_ & c) != 0; }
  int tilesX() const { return (width_ + kTileSize - 1) / kTileSize; }
  int tilesY() const { return (height_ + kTileSize - 1) / kTileSize; }

  // Held by the frame being rendered into this buffer; frames never overlap on one buffer.
  std::mutex& renderMutex() { return renderMutex_; }
  // Starts a frame; answers its index since the last reset (0 = first frame).
  int beginFrame();
  // Adds one sample to each listed pixel; pixels with a negative x are skipped.
  void writeSamples(const int16_t* xs, const int16_t* ys, const PixelSample* samples, int count);
  // Adds one sample to each pixel of a packet of 4 x 4 pixels from (x0, y0) up, lane k at
  // (x0 + k % 4, y0 + k / 4); lanes beyond the frame's edge are skipped (and never read).
  void writePacket(int x0, int y0, const PixelSample* samples);
  // After every pixel of the tile is written: its contribution to the variance estimate.
  void finishTile(int tileX, int tileY);
  // Runs the image operations and the 8-bit conversion, and counts the frame.
  void endFrame();

  void resetAccumulation() { resetRequested_.store(true); }
  const void* map(OSPFrameBufferChannel channel) const;
  float variance() const;

 protected:
  void onCommit(const Params& params) override;

 private:
  // Adds samples[k] to the pixel at indexOf(k), for k < count; a negative index skips it.
  template <typename IndexOf>
  void addSamples(const PixelSample* samples, int count, IndexOf indexOf);

  int width_, height_;
  OSPFrameBufferFormat format_;
  uint32_t channels_;
  std::mutex renderMutex_;
  std::atomic<bool> resetRequested_{true};
  int frameIndex_ = 0;        // index of the frame in progress
  int accumulatedFrames_ = 0;  // frames in the buffers

  PixelPlane<vec4f> accum_, varianceAccum_, processed_;
  PixelPlane<float> depth_;
  // For the image operations: the running mean of 1 / depth (0 where nothing was hit), and the
  // depth it stands for. A pixel on a silhouette gets a depth between its two surfaces and is
  // taken for neither, where the latest frame's depth would pair it with one of them.
  PixelPlane<float> inverseDepthMean_, meanDepth_;
  PixelPlane<vec3f> normal_, albedo_;
  PixelPlane<float> visibility_;
  PixelPlane<uint8_t> color8_;  // 4 bytes per pixel
  std::vector<float> tileError_;
  bool processedValid_ = false;
  std::atomic<float> variance_{kInfinity};  // read by the application during frames

  std::mutex operationsMutex_;
  std::vector<Ref<ImageOperation>> operations_;
};

}  // namespace tracer
