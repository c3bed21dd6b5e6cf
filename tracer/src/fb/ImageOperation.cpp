#include "fb/ImageOperation.h"

namespace tracer {
namespace {

class ToneMapperOperation final : public ImageOperation {
 public:
  ToneMapperOperation() : ImageOperation(OSP_IMAGE_OPERATION, "tonemapper") {}

  void apply(imageops::FrameView& frame) override {
    std::lock_guard lock(mutex_);
    imageops::applyToneMapper(params_, frame);
  }

 protected:
  void onCommit(const Params& params) override {
    const imageops::ToneMapperParams defaults;
    imageops::ToneMapperParams p;
    p.exposure = params.getFloat("exposure", defaults.exposure);
    p.contrast = params.getFloat("contrast", defaults.contrast);
    p.shoulder = params.getFloat("shoulder", defaults.shoulder);
    p.midIn = params.getFloat("midIn", defaults.midIn);
    p.midOut = params.getFloat("midOut", defaults.midOut);
    p.hdrMax = params.getFloat("hdrMax", defaults.hdrMax);
    p.acesColor = params.getBool("acesColor", defaults.acesColor);
    std::lock_guard lock(mutex_);
    params_ = p;
  }

 private:
  std::mutex mutex_;
  imageops::ToneMapperParams params_;
};

class DenoiserOperation final : public ImageOperation {
 public:
  DenoiserOperation() : ImageOperation(OSP_IMAGE_OPERATION, "denoiser") {}

  void apply(imageops::FrameView& frame) override {
    std::lock_guard lock(mutex_);
    denoiser_.apply(frame);
  }

 private:
  std::mutex mutex_;
  imageops::Denoiser denoiser_;  // keeps its scratch buffers from frame to frame
};

}  // namespace

ImageOperation* ImageOperation::create(const std::string& type) {
  if (type == "tonemapper") return new ToneMapperOperation();
  if (type == "denoiser") return new DenoiserOperation();
  return nullptr;
}

}  // namespace tracer
