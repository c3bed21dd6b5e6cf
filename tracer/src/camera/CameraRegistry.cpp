// The table of camera types, by the names applications pass to ospNewCamera.
#include "camera/Panoramic.h"
#include "camera/Perspective.h"

namespace tracer {

const TypeTable<Camera>& cameraTypes() {
  static const TypeTable<Camera> table = {
      {"perspective", makePerspectiveCamera},
      {"panoramic", makePanoramicCamera},
  };
  return table;
}

}  // namespace tracer
