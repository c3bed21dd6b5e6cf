// How the kernels walk a frame buffer tile: blocks of 8x8 pixels, each four packets of 4x4 so
// that every packet of camera rays is compact, and the camera sample each pixel takes in a
// frame (reproducible from pixel and frame index, whichever thread renders the tile).
#pragma once

#include "camera/Camera.h"
#include "core/Sampling.h"
#include "fb/FrameBuffer.h"

namespace tracer {

constexpr int kPacket = 16;
constexpr int kBlockSize = 8;
constexpr int kLanes = kBlockSize * kBlockSize;
constexpr int kPacketsPerBlock = kLanes / kPacket;
constexpr int kBlocksPerTileSide = FrameBuffer::kTileSize / kBlockSize;

// Pixel of lane k of a packet: packets run two by two over the block.
inline int pixelXOf(int blockX, int packet, int k) {
  return blockX * kBlockSize + (packet % 2) * 4 + k % 4;
}
inline int pixelYOf(int blockY, int packet, int k) {
  return blockY * kBlockSize + (packet / 2) * 4 + k / 4;
}

// The pixel's point of the unit square for pass `frame`: one low-discrepancy (R2) sequence over
// the passes, shifted per pixel. A few passes then cover the pixel evenly, where random points
// leave the edges of bright lights flickering between passes as slowly as the lighting converges.
inline vec2f subpixelPoint(uint32_t pixel, uint32_t frame) {
  Random perPixel(pixel, ~0u);
  const uint32_t sx = perPixel.next(), sy = perPixel.next();
  // The sequence's steps (0.75488, 0.56984) in 32-bit fixed point, which wraps exactly.
  const uint32_t x = sx + frame * 3242174889u, y = sy + frame * 2447445414u;
  return {float(x >> 8) * 0x1p-24f, float(y >> 8) * 0x1p-24f};
}

// Sub-pixel position of a pixel's sample in pass `frame` for the renderer's pixel filter.
inline vec2f filterOffset(uint32_t filter, uint32_t pixel, uint32_t frame) {
  if (filter == 0) return {0.5f, 0.5f};
  const vec2f u = subpixelPoint(pixel, frame);
  if (filter == 1) return u;
  // Box-Muller, sigma half a pixel, cut at three sigma.
  const float r = std::min(1.5f, 0.5f * std::sqrt(-2.f * std::log(std::max(u.x, 1e-7f))));
  const float phi = 2.f * kPi * u.y;
  return {0.5f + r * std::cos(phi), 0.5f + r * std::sin(phi)};
}

// The camera sample of pixel (x, y) in a frame of invW x invH reciprocal size. A pixel that
// draws no random numbers (a pinhole: the pixel filter's point has its own sequence) leaves
// `random` unseeded.
struct PixelSampler {
  float invW, invH;
  int width;
  uint32_t filter;
  bool usesLens, seeds;

  CameraSample sample(int x, int y, int frameIndex, Random& random) const {
    if (seeds) random = Random(uint32_t(y * width + x), uint32_t(frameIndex));
    const vec2f offset = filterOffset(filter, uint32_t(y * width + x), uint32_t(frameIndex));
    return {{(float(x) + offset.x) * invW, (float(y) + offset.y) * invH},
            usesLens ? random.uniform2() : vec2f{0.5f, 0.5f}};
  }

  // The samples of a packet of 4 x 4 pixels from (x0, y0) up, lane k at (x0 + k % 4,
  // y0 + k / 4), for a kernel that keeps no random sequence per lane. Pixel centres without a
  // lens (the usual case) take one loop over the lanes that the compiler vectorises.
  void samplePacket(int x0, int y0, int frameIndex, CameraSample* out) const {
    if (filter == 0 && !seeds) {
      for (int k = 0; k < kPacket; ++k)
        out[k] = {{(float(x0 + k % 4) + 0.5f) * invW, (float(y0 + k / 4) + 0.5f) * invH},
                  {0.5f, 0.5f}};
      return;
    }
    for (int k = 0; k < kPacket; ++k) {
      Random random;
      out[k] = sample(x0 + k % 4, y0 + k / 4, frameIndex, random);
    }
  }
};

inline PixelSampler pixelSampler(const FrameBuffer& fb, const Camera& camera, uint32_t filter,
                                 bool alwaysSeeds) {
  return {1.f / float(fb.width()), 1.f / float(fb.height()), fb.width(), filter,
          camera.usesLens, alwaysSeeds || camera.usesLens};
}

}  // namespace tracer
