// The table of light types, by the names applications pass to ospNewLight.
#include "lights/DistantLight.h"
#include "lights/HdriLight.h"
#include "lights/SphereLight.h"
#include "lights/SpotLight.h"

namespace tracer {

const TypeTable<Light>& lightTypes() {
  static const TypeTable<Light> table = {
      {"hdri", makeHdriLight},
      {"distant", makeDistantLight},
      {"sphere", makeSphereLight},
      {"spot", makeSpotLight},
  };
  return table;
}

}  // namespace tracer
