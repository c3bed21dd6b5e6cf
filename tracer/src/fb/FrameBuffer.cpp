#include "fb/FrameBuffer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>

#include "core/DataArray.h"

namespace tracer {
namespace {
// Pixels per task of the planes' first fill: a few pages of the widest plane.
constexpr size_t kFillGrain = 4096;

// Sets pixels [range) of a plane holding `perPixel` items per pixel (none: the plane is off).
template <typename T>
void fillPixels(PixelPlane<T>& plane, const tbb::blocked_range<size_t>& range, T value,
                size_t perPixel = 1) {
  if (plane.empty()) return;
  std::fill(plane.begin() + std::ptrdiff_t(range.begin() * perPixel),
            plane.begin() + std::ptrdiff_t(range.end() * perPixel), value);
}

uint8_t toByte(float v, bool srgb) {
  v = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
  if (srgb) v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
  return uint8_t(v * 255.f + 0.5f);
}

vec4f mix(vec4f mean, vec4f sample, float w) {
  return {mean.x + (sample.x - mean.x) * w, mean.y + (sample.y - mean.y) * w,
          mean.z + (sample.z - mean.z) * w, mean.w + (sample.w - mean.w) * w};
}
vec3f mix(vec3f mean, vec3f sample, float w) { return mean + (sample - mean) * w; }
}  // namespace

FrameBuffer::FrameBuffer(int width, int height, OSPFrameBufferFormat format, uint32_t channels)
    : Object(OSP_FRAMEBUFFER, "framebuffer"), width_(width), height_(height), format_(format),
      channels_(channels | OSP_FB_COLOR) {
  const size_t n = size_t(width_) * size_t(height_);
  accum_.resize(n);
  if (hasChannel(OSP_FB_VARIANCE)) varianceAccum_.resize(n);
  if (hasChannel(OSP_FB_DEPTH)) {
    depth_.resize(n);
    inverseDepthMean_.resize(n);
    meanDepth_.resize(n);
  }
  if (hasChannel(OSP_FB_NORMAL)) normal_.resize(n);
  if (hasChannel(OSP_FB_ALBEDO)) albedo_.resize(n);
  if (hasChannel(OSP_FB_VISIBILITY)) visibility_.resize(n);
  if (format_ == OSP_FB_RGBA8 || format_ == OSP_FB_SRGBA) color8_.resize(n * 4);
  // The first touch of every page costs the system a fault: a window's buffers take it on
  // every core rather than on the rendering thread alone.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kFillGrain), [&](const tbb::blocked_range<size_t>& pixels) {
    fillPixels(accum_, pixels, {});
    fillPixels(varianceAccum_, pixels, {});
    fillPixels(depth_, pixels, kInfinity);
    fillPixels(inverseDepthMean_, pixels, 0.f);
    fillPixels(meanDepth_, pixels, kInfinity);
    fillPixels(normal_, pixels, {});
    fillPixels(albedo_, pixels, {});
    fillPixels(visibility_, pixels, 0.f);
    fillPixels(color8_, pixels, uint8_t(0), 4);
  });
  tileError_.assign(size_t(tilesX()) * size_t(tilesY()), kInfinity);
}

void FrameBuffer::onCommit(const Params& params) {
  std::vector<Ref<ImageOperation>> operations;
  if (const DataArray* list = params.getData("imageOperation"); list && list->holdsObjects()) {
    for (uint64_t i = 0; i < list->size(); ++i)
      if (auto* op = dynamic_cast<ImageOperation*>(list->objectAt(i))) operations.emplace_back(op);
  } else if (auto* single = params.get<ImageOperation>("imageOperation")) {
    operations.emplace_back(single);
  }
  std::lock_guard lock(operationsMutex_);
  operations_.swap(operations);
}

int FrameBuffer::beginFrame() {
  if (resetRequested_.exchange(false)) accumulatedFrames_ = 0;
  frameIndex_ = hasChannel(OSP_FB_ACCUM) ? accumulatedFrames_ : 0;
  return frameIndex_;
}

void FrameBuffer::writeSamples(const int16_t* xs, const int16_t* ys, const PixelSample* samples,
                               int count) {
  addSamples(samples, count, [&](int k) {
    return xs[k] < 0 ? std::ptrdiff_t(-1) : std::ptrdiff_t(ys[k]) * width_ + xs[k];
  });
}

void FrameBuffer::writePacket(int x0, int y0, const PixelSample* samples) {
  const bool whole = x0 + 4 <= width_ && y0 + 4 <= height_;
  addSamples(samples, 16, [&](int k) {
    const int x = x0 + k % 4, y = y0 + k / 4;
    return whole || (x < width_ && y < height_) ? std::ptrdiff_t(y) * width_ + x
                                                 : std::ptrdiff_t(-1);
  });
}

template <typename IndexOf>
void FrameBuffer::addSamples(const PixelSample* samples, int count, IndexOf indexOf) {
  const float w = 1.f / float(frameIndex_ + 1);
  // The variance buffer holds every second frame; comparing it with the full mean estimates
  // how far the image still is from converged.
  const bool intoVariance =
      !varianceAccum_.empty() && (frameIndex_ == 0 || frameIndex_ % 2 == 1);
  const float varianceWeight = 1.f / float((frameIndex_ == 0 ? 0 : (frameIndex_ - 1) / 2) + 1);
  // A first frame replaces whatever the planes held: blending toward the new sample with
  // weight one would read the old value for nothing and round it in.
  if (frameIndex_ == 0) {
    for (int k = 0; k < count; ++k)
      if (const std::ptrdiff_t i = indexOf(k); i >= 0) accum_[size_t(i)] = samples[k].color;
  } else {
    for (int k = 0; k < count; ++k)
      if (const std::ptrdiff_t i = indexOf(k); i >= 0)
        accum_[size_t(i)] = mix(accum_[size_t(i)], samples[k].color, w);
  }
  if (!depth_.empty()) {
    for (int k = 0; k < count; ++k) {
      const std::ptrdiff_t i = indexOf(k);
      if (i < 0) continue;
      const float depth = samples[k].depth;
      depth_[size_t(i)] = depth;
      const float inverse = depth > 0.f && depth < kInfinity ? 1.f / depth : 0.f;
      inverseDepthMean_[size_t(i)] += (inverse - inverseDepthMean_[size_t(i)]) * w;
    }
  }
  if (!normal_.empty()) {
    for (int k = 0; k < count; ++k)
      if (const std::ptrdiff_t i = indexOf(k); i >= 0)
        normal_[size_t(i)] = mix(normal_[size_t(i)], samples[k].normal, w);
  }
  if (!albedo_.empty()) {
    for (int k = 0; k < count; ++k)
      if (const std::ptrdiff_t i = indexOf(k); i >= 0)
        albedo_[size_t(i)] = mix(albedo_[size_t(i)], samples[k].albedo, w);
  }
  if (!visibility_.empty()) {
    for (int k = 0; k < count; ++k)
      if (const std::ptrdiff_t i = indexOf(k); i >= 0)
        visibility_[size_t(i)] += (samples[k].visibility - visibility_[size_t(i)]) * w;
  }
  if (intoVariance) {
    for (int k = 0; k < count; ++k) {
      if (const std::ptrdiff_t i = indexOf(k); i >= 0)
        varianceAccum_[size_t(i)] = mix(varianceAccum_[size_t(i)], samples[k].color, varianceWeight);
    }
  }
}

void FrameBuffer::finishTile(int tileX, int tileY) {
  if (varianceAccum_.empty()) return;
  float& error = tileError_[size_t(tileY) * size_t(tilesX()) + size_t(tileX)];
  if (frameIndex_ < 1) {
    error = kInfinity;
    return;
  }
  double sum = 0.0;
  int count = 0;
  const int x1 = std::min(width_, (tileX + 1) * kTileSize);
  const int y1 = std::min(height_, (tileY + 1) * kTileSize);
  for (int y = tileY * kTileSize; y < y1; ++y) {
    for (int x = tileX * kTileSize; x < x1; ++x) {
      const size_t i = size_t(y) * size_t(width_) + size_t(x);
      const vec4f a = accum_[i], v = varianceAccum_[i];
      const float brightness = a.x + a.y + a.z;
      if (brightness > 0.f && std::isfinite(brightness)) {
        sum += (std::abs(a.x - v.x) + std::abs(a.y - v.y) + std::abs(a.z - v.z)) /
               std::sqrt(brightness);
      }
      ++count;
    }
  }
  error = count ? float(sum / count) : 0.f;
}

void FrameBuffer::endFrame() {
  std::vector<Ref<ImageOperation>> operations;
  {
    std::lock_guard lock(operationsMutex_);
    operations = operations_;
  }
  processedValid_ = !operations.empty();
  if (processedValid_) {
    // Operations work on a copy so accumulation goes on from the unprocessed mean.
    processed_ = accum_;
    imageops::FrameView view;
    view.width = width_;
    view.height = height_;
    view.color = &processed_[0].x;
    view.albedo = albedo_.empty() ? nullptr : &albedo_[0].x;
    view.normal = normal_.empty() ? nullptr : &normal_[0].x;
    view.visibility = visibility_.empty() ? nullptr : visibility_.data();
    for (size_t i = 0; i < meanDepth_.size(); ++i)
      meanDepth_[i] = inverseDepthMean_[i] > 0.f ? 1.f / inverseDepthMean_[i] : kInfinity;
    view.depth = meanDepth_.empty() ? nullptr : meanDepth_.data();
    view.sampleCount = frameIndex_ + 1;
    if (!varianceAccum_.empty()) {  // it holds the odd frames (the first until the second comes)
      view.linearColor = &accum_[0].x;
      view.subsetColor = &varianceAccum_[0].x;
      view.subsetSampleCount = std::max(1, (frameIndex_ + 1) / 2);
    }
    for (const auto& op : operations) op->apply(view);
  }
  if (!color8_.empty()) {
    const PixelPlane<vec4f>& source = processedValid_ ? processed_ : accum_;
    const bool srgb = format_ == OSP_FB_SRGBA;
    for (size_t i = 0; i < source.size(); ++i) {
      color8_[4 * i + 0] = toByte(source[i].x, srgb);
      color8_[4 * i + 1] = toByte(source[i].y, srgb);
      color8_[4 * i + 2] = toByte(source[i].z, srgb);
      color8_[4 * i + 3] = toByte(source[i].w, false);
    }
  }
  if (!varianceAccum_.empty()) {
    variance_.store(frameIndex_ < 1 || tileError_.empty()
                        ? kInfinity
                        : std::accumulate(tileError_.begin(), tileError_.end(), 0.f) /
                              float(tileError_.size()));
  }
  accumulatedFrames_ = frameIndex_ + 1;
}

const void* FrameBuffer::map(OSPFrameBufferChannel channel) const {
  switch (channel) {
    case OSP_FB_COLOR:
      if (!color8_.empty()) return color8_.data();
      return processedValid_ ? processed_.data() : accum_.data();
    case OSP_FB_ACCUM: return hasChannel(OSP_FB_ACCUM) ? accum_.data() : nullptr;
    case OSP_FB_VARIANCE: return varianceAccum_.empty() ? nullptr : varianceAccum_.data();
    case OSP_FB_DEPTH: return depth_.empty() ? nullptr : depth_.data();
    case OSP_FB_NORMAL: return normal_.empty() ? nullptr : normal_.data();
    case OSP_FB_ALBEDO: return albedo_.empty() ? nullptr : albedo_.data();
    case OSP_FB_VISIBILITY: return visibility_.empty() ? nullptr : visibility_.data();
    default: return nullptr;
  }
}

float FrameBuffer::variance() const { return variance_.load(); }

}  // namespace tracer
