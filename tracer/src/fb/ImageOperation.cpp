#include "fb/ImageOperation.h"

namespace tracer {
namespace {

class ToneMapperOperation final : public ImageOperation {
 public:
  ToneMapperOperation() : ImageOperation(OSP_IMAGE_OPERATION, "tonemapper") {}

  void apply(imageops::FrameView& frame) override {
    std::lock_guard lock(mutex_);
#ifdef TRACER_HAVE_TONEMAPPER
    imageops::applyToneMapper(params_, frame);
#else
    (void)frame;
#endif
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
#ifdef TRACER_HAVE_DENOISER
    denoiser_.apply(frame);
#else
    (void)frame;
#endif
  }

 private:
  std::mutex mutex_;
#ifdef TRACER_HAVE_DENOISER
  imageops::Denoiser denoiser_;  // keeps its scratch buffers from frame to frame
#endif
};

}  // namespace

ImageOperation* ImageOperation::create(const std::string& type) {
  if (type == "tonemapper") return new ToneMapperOperation();
  if (type == "denoiser") return new DenoiserOperation();
  return nullptr;
}

}  // namespace tracer
