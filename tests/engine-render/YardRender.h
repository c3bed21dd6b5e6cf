// One engine rendering the yard to the end, watched only through its three callbacks, the way
// the interface watches it: the finished image is copied, with its size, under
// Lock_ColorBuffer inside the finish callback.
#pragma once

#include <Eigen/Core>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/RaytraceImpl.h"

namespace engine {

// A copy of a published image: blue, green, red, 255 per pixel, bottom row first.
struct CopiedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  // Relative luminance 0 to 1 of one pixel, column from the left, row from the bottom.
  float Luminance(int column, int row) const;
  // Red, green, blue 0 to 1.
  Eigen::Vector3f Rgb(int column, int row) const;
  // Mean luminance of the pixels within `radius` pixels (a square) of a pixel, clipped to the
  // image: one pixel alone of a small noisy image says little.
  float PatchLuminance(const Eigen::Vector2i& pixel, int radius = 1) const;
  Eigen::Vector3f PatchRgb(const Eigen::Vector2i& pixel, int radius = 1) const;
  float MeanLuminance() const;
  // Share of pixels with a channel at 255.
  double SaturatedShare() const;
};

class YardRender {
 public:
  // An engine with the yard sent to it, not yet prepared. The sky's faces are drawn small so
  // that preparing stays quick; the image is rendered for `samples` passes.
  YardRender(const std::string& texturePath, uint32_t width, uint32_t height, int samples);
  YardRender(const YardRender&) = delete;
  YardRender& operator=(const YardRender&) = delete;

  // PrepareRendering once the texture has arrived, then the rendering thread.
  void Start();
  // The same without waiting for the texture: it comes into the picture when it arrives.
  void StartAsTexturesArrive();
  // Until the finish callback has reported the rendering complete `count` times (once more for
  // each change after the end that only re-tones it); false when it did not within `bound`.
  bool WaitFinished(int count, std::chrono::seconds bound);
  CopiedImage FinishedImage();
  // Shown passes reported before the finish.
  int PublishedPasses();

  RaytraceImpl& Engine() { return *engine_; }
  // Ends the rendering thread and frees the engine; the callbacks' context stays valid.
  void DestroyEngine() { engine_.reset(); }

 private:
  static void OnFinish(void* context, bool finished);

  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  int finishes_ = 0;
  int publishedPasses_ = 0;
  CopiedImage finishedImage_;
  // Declared last so that it goes first: its thread calls back into the members above.
  std::unique_ptr<RaytraceImpl> engine_;
};

// Neither black nor blown out: mean luminance and the share of saturated pixels in sensible
// bounds.
void ExpectExposedSensibly(const CopiedImage& image);

// Pixel (column from the left, row from the bottom) that shows host point `p` through the
// yard's camera in an image of the given size.
Eigen::Vector2i PixelOf(const Eigen::Vector3f& p, uint32_t width, uint32_t height);

}  // namespace engine
