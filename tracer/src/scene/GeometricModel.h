// Geometric model: a geometry with its material(s). "material" is one material, an array of
// materials (one, or one per primitive), or an array of uint indices into the renderer's
// "material" list. Materials are resolved when a frame starts, so a material committed again
// after the model shows at the next frame, as OSPRay behaves.
#pragma once

#include <vector>

#include "core/Object.h"
#include "materials/Material.h"
#include "scene/Geometry.h"

namespace tracer {

struct ModelState {
  static constexpr uint32_t kNoMaterial = UINT32_MAX;

  std::shared_ptr<const MeshState> mesh;
  // Distinct material objects of the model; primitives index them (or, with
  // rendererIndices, the renderer's list) through primitiveMaterial.
  std::vector<Ref<MaterialObject>> materials;
  std::vector<uint32_t> primitiveMaterial;  // empty: every primitive uses entry 0
  bool rendererIndices = false;

  uint32_t materialSlot(uint32_t primID) const {
    if (primitiveMaterial.empty()) return rendererIndices || materials.empty() ? kNoMaterial : 0;
    return primID < primitiveMaterial.size() ? primitiveMaterial[primID] : kNoMaterial;
  }
};

class GeometricModel : public Object {
 public:
  explicit GeometricModel(OSPGeometry geometry);
  std::shared_ptr<const ModelState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<ModelState> state_;
};

}  // namespace tracer
