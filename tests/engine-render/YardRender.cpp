#include "YardRender.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "HostModel.h"
#include "engine/Locks.h"

namespace engine {

float CopiedImage::Luminance(int column, int row) const {
  const Eigen::Vector3f rgb = Rgb(column, row);
  return 0.2126f * rgb.x() + 0.7152f * rgb.y() + 0.0722f * rgb.z();
}

Eigen::Vector3f CopiedImage::Rgb(int column, int row) const {
  const uint8_t* p = &pixels[(static_cast<size_t>(row) * width + static_cast<size_t>(column)) * 4];
  return Eigen::Vector3f(p[2], p[1], p[0]) / 255.0f;
}

Eigen::Vector3f CopiedImage::PatchRgb(const Eigen::Vector2i& pixel, int radius) const {
  Eigen::Vector3f sum = Eigen::Vector3f::Zero();
  int count = 0;
  for (int row = std::max(0, pixel.y() - radius);
       row <= std::min(static_cast<int>(height) - 1, pixel.y() + radius); ++row) {
    for (int column = std::max(0, pixel.x() - radius);
         column <= std::min(static_cast<int>(width) - 1, pixel.x() + radius); ++column) {
      sum += Rgb(column, row);
      ++count;
    }
  }
  return count ? Eigen::Vector3f(sum / static_cast<float>(count)) : sum;
}

float CopiedImage::PatchLuminance(const Eigen::Vector2i& pixel, int radius) const {
  return PatchRgb(pixel, radius).dot(Eigen::Vector3f(0.2126f, 0.7152f, 0.0722f));
}

float CopiedImage::MeanLuminance() const {
  double sum = 0;
  for (uint32_t row = 0; row < height; ++row)
    for (uint32_t column = 0; column < width; ++column)
      sum += Luminance(static_cast<int>(column), static_cast<int>(row));
  return width && height ? static_cast<float>(sum / (static_cast<double>(width) * height)) : 0.0f;
}

double CopiedImage::SaturatedShare() const {
  size_t saturated = 0;
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
    if (std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) == 255) ++saturated;
  return pixels.empty() ? 0.0 : static_cast<double>(saturated) / (static_cast<double>(pixels.size()) / 4);
}

YardRender::YardRender(const std::string& texturePath, uint32_t width, uint32_t height, int samples)
    : engine_(std::make_unique<RaytraceImpl>()) {
  RaytraceImpl& engine = *engine_;
  RenderCallbacks callbacks;
  callbacks.finish = OnFinish;
  callbacks.finishContext = this;
  callbacks.progress = [](void*, float) {};
  callbacks.message = [](void*, const wchar_t*) {};
  engine.SetCallbacks(callbacks);
  engine.SetSkyFaceSize(64, 64);
  SendYard(engine, texturePath, width, height);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, samples);
}

void YardRender::Start() {
  engine_->scene().textures.awaitDecodes();
  StartAsTexturesArrive();
}

void YardRender::StartAsTexturesArrive() {
  engine_->PrepareRendering(false);
  engine_->StartRenderingLoop();
}

void YardRender::OnFinish(void* context, bool finished) {
  auto& self = *static_cast<YardRender*>(context);
  std::lock_guard lock(self.mutex_);
  if (!finished) {
    // Counted per accumulation: the arrival of the full sky after its quick look restarts it.
    if (self.engine_->sampleCount() == 1) self.publishedPasses_ = 0;
    ++self.publishedPasses_;
    return;
  }
  // Image and size together, as the interface copies them.
  ColorBufferGuard guard;
  const PublishedImage image = self.engine_->GetImage();
  self.finishedImage_.width = image.width;
  self.finishedImage_.height = image.height;
  self.finishedImage_.pixels.clear();
  if (image.pixels)
    self.finishedImage_.pixels.assign(image.pixels, image.pixels + size_t{image.width} * image.height * 4);
  ++self.finishes_;
  self.finishedChanged_.notify_all();
}

bool YardRender::WaitFinished(int count, std::chrono::seconds bound) {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, bound, [this, count] { return finishes_ >= count; });
}

CopiedImage YardRender::FinishedImage() {
  std::lock_guard lock(mutex_);
  return finishedImage_;
}

int YardRender::PublishedPasses() {
  std::lock_guard lock(mutex_);
  return publishedPasses_;
}

void ExpectExposedSensibly(const CopiedImage& image) {
  EXPECT_GT(image.MeanLuminance(), 0.15f);
  EXPECT_LT(image.MeanLuminance(), 0.8f);
  EXPECT_LT(image.SaturatedShare(), 0.08);
}

Eigen::Vector2i PixelOf(const Eigen::Vector3f& p, uint32_t width, uint32_t height) {
  const Eigen::Vector3f& forward = yard::kCameraDirection;
  const Eigen::Vector3f right = forward.cross(yard::kCameraUp).normalized();
  const Eigen::Vector3f up = right.cross(forward);
  const Eigen::Vector3f d = p - yard::kCameraPosition;
  const float depth = d.dot(forward);
  const float halfHeight = std::tan(yard::kCameraFov / 2) * depth;
  const float halfWidth = halfHeight * static_cast<float>(width) / static_cast<float>(height);
  const float x = (d.dot(right) / halfWidth + 1) / 2 * static_cast<float>(width);
  const float y = (d.dot(up) / halfHeight + 1) / 2 * static_cast<float>(height);
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

}  // namespace engine
