// Cameras. Each type ("perspective", "panoramic") lives in its own file and is registered by
// type name in CameraRegistry.cpp. Rays are generated a packet at a time so the hot loop makes
// one call per packet, not per ray.
#pragma once

#include <memory>
#include <string>

#include "core/TypeTable.h"

namespace tracer {

struct CameraSample {
  vec2f image;  // 0..1 over the frame, x from the left, y from the bottom
  vec2f lens;   // uniform in [0,1)^2
};

// Rays of a packet, one array per coordinate: the layout of Embree's ray packets, so a
// camera writes straight into them.
struct RayLanes {
  float *ox, *oy, *oz, *dx, *dy, *dz;

  void set(int i, vec3f origin, vec3f direction) const {
    ox[i] = origin.x;
    oy[i] = origin.y;
    oz[i] = origin.z;
    dx[i] = direction.x;
    dy[i] = direction.y;
    dz[i] = direction.z;
  }
};

class Camera {
 public:
  virtual ~Camera() = default;
  // Directions come out normalised, so hit distances are metres along the ray.
  virtual void generateRays(const CameraSample* samples, int count, const RayLanes& rays) const = 0;

  // Maps an image position to the screen region "imageStart".."imageEnd".
  vec2f toScreen(vec2f image) const {
    return {imageStart.x + image.x * (imageEnd.x - imageStart.x),
            imageStart.y + image.y * (imageEnd.y - imageStart.y)};
  }
  vec2f imageStart{0, 0}, imageEnd{1, 1};
  // Whether generateRays reads CameraSample::lens (a pinhole does not, so none is drawn).
  bool usesLens = false;
};

const TypeTable<Camera>& cameraTypes();
using CameraObject = TypedObject<Camera, OSP_CAMERA, cameraTypes>;

}  // namespace tracer
