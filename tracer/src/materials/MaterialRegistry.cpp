// The table of material types, by the names applications pass to ospNewMaterial.
#include "materials/Luminous.h"
#include "materials/Material.h"
#include "materials/Principled.h"

namespace tracer {

const TypeTable<Material>& materialTypes() {
  static const TypeTable<Material> table = {
      {"principled", makePrincipled},
      {"luminous", makeLuminous},
  };
  return table;
}

std::shared_ptr<const Material> defaultMaterial() {
  static const std::shared_ptr<const Material> material = makePrincipled(Params{});
  return material;
}

}  // namespace tracer
