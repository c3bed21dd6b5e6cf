// Turning a shown pass into the published 8-bit image. Only shown passes pay for the image
// operations and the conversion: the operations are attached to the frame buffer just for
// them, and nine of ten ordinary passes skip both.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/DisplayBytes.h"
#include "engine/RaytraceImpl.h"
#include "scene/OspExport.h"

namespace engine {

uint8_t ToDisplayByte(float linear, float exposure, float inverseGamma) {
  const float value = 255.0f * std::pow(exposure * linear, inverseGamma);
  // NaN, and the negative values a filter can leave behind, must not wrap into bright bytes.
  if (!(value > 0.0f)) return 0;
  return static_cast<uint8_t>(std::min(255.0f, value));
}

void RaytraceImpl::SwitchPostProcess() {
  if (postProcessMode_ == appliedPostProcessMode_) return;
  std::vector<OspRef> operations;
  if (postProcessMode_ == PostProcess_ToneMapAndDenoise) operations = {toneMapper_, denoiser_};
  if (postProcessMode_ == PostProcess_ToneMap) operations = {toneMapper_};
  // An empty list removes the parameter: the frame buffer then runs no operation at all.
  SetObjectArray(frameBuffer_, "imageOperation", OSP_IMAGE_OPERATION, operations);
  ospCommit(frameBuffer_);
  appliedPostProcessMode_ = postProcessMode_;
}

std::unique_ptr<uint8_t[]> RaytraceImpl::GetColorBuffer(OSPFrameBuffer buffer, uint32_t width, uint32_t height) {
  const float exposure = appliedSettings().tone.exposure;
  const float inverseGamma = 1.0f / appliedSettings().tone.gamma;
  const size_t pixels = size_t{width} * height;
  auto bytes = std::make_unique<uint8_t[]>(pixels * 4);
  const auto* colour = static_cast<const float*>(ospMapFrameBuffer(buffer, OSP_FB_COLOR));
  if (!colour) return bytes;
  for (size_t i = 0; i < pixels; ++i) {
    const float* rgba = colour + 4 * i;
    uint8_t* bgra = bytes.get() + 4 * i;
    bgra[0] = ToDisplayByte(rgba[2], exposure, inverseGamma);
    bgra[1] = ToDisplayByte(rgba[1], exposure, inverseGamma);
    bgra[2] = ToDisplayByte(rgba[0], exposure, inverseGamma);
    bgra[3] = 255;
  }
  ospUnmapFrameBuffer(colour, buffer);
  return bytes;
}

void RaytraceImpl::PublishColorBuffer(OSPFrameBuffer buffer, uint32_t width, uint32_t height) {
  // Converted before the publisher takes the lock, so a reader copying the previous image
  // never waits for a full pass over the frame buffer.
  publisher_.Publish(GetColorBuffer(buffer, width, height), width, height, appliedResetSerial_);
}

PublishedImage RaytraceImpl::GetImage() const { return publisher_.Image(); }

}  // namespace engine
