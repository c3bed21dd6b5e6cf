// An environment of the same radiance in every direction (an "hdri" light whose map holds one
// colour): directions are drawn uniformly over the sphere, which is that light's own
// distribution, with no panorama lookups or importance tables. Like any panorama, the map's
// texels are read in place, so an application that rewrites a shared array sees the change.
#pragma once

#include "lights/Light.h"
#include "lights/Panorama.h"

namespace tracer {

std::shared_ptr<Light> makeUniformEnvironment(std::shared_ptr<const Panorama> panorama,
                                              vec3f scale);

}  // namespace tracer
