// The showcase scene: diffuse, glossy, metal, glass, textured, relief-mapped and emissive spheres
// and a luminous panel on a checkered floor, under a sky panorama, a sun, a sphere light and a
// spot light, seen by a perspective camera through the "pathtracer" renderer. Shared by the
// showcase render and the benchmarks that judge images of it.
#pragma once

#include <vector>

#include "tracer/osp.h"

class ShowcaseScene {
 public:
  // Needs an initialised tracer; the camera's aspect follows width / height.
  ShowcaseScene(int width, int height);
  ~ShowcaseScene();
  ShowcaseScene(const ShowcaseScene&) = delete;
  ShowcaseScene& operator=(const ShowcaseScene&) = delete;

  OSPWorld world = nullptr;
  OSPCamera camera = nullptr;
  OSPRenderer renderer = nullptr;

 private:
  std::vector<OSPObject> owned_;
};
