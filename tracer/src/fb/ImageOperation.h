// Image operations ("tonemapper", "denoiser"): objects whose commit reads their parameters and
// whose pixel work lives in imageops/. A frame buffer runs its list after every frame on a copy
// of the accumulated colour.
#pragma once

#include <mutex>

#include "core/Object.h"
#include "imageops/ImageOperations.h"

namespace tracer {

class ImageOperation : public Object {
 public:
  using Object::Object;
  // Runs on the frame's thread; serialised per operation so one object may serve several
  // frame buffers.
  virtual void apply(imageops::FrameView& frame) = 0;

  // Null for an unknown type.
  static ImageOperation* create(const std::string& type);
};

}  // namespace tracer
