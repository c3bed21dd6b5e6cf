#include "scene/GeometricModel.h"

#include <unordered_map>

#include "core/DataArray.h"

namespace tracer {

GeometricModel::GeometricModel(OSPGeometry geometry)
    : Object(OSP_GEOMETRIC_MODEL, "geometricModel") {
  if (geometry) setParam("geometry", OSP_GEOMETRY, &geometry);
}

void GeometricModel::onCommit(const Params& params) {
  auto model = std::make_shared<ModelState>();
  if (const auto* geometry = params.get<Geometry>("geometry")) model->mesh = geometry->state();
  if (!model->mesh) model->mesh = std::make_shared<MeshState>();

  if (auto* single = params.get<MaterialObject>("material")) {
    model->materials.emplace_back(single);
  } else if (const DataArray* list = params.getData("material")) {
    if (list->elementType() == OSP_UINT) {
      model->rendererIndices = true;
      model->primitiveMaterial = list->toVector<uint32_t>();
    } else if (list->holdsObjects()) {
      std::unordered_map<Object*, uint32_t> slotOf;
      model->primitiveMaterial.reserve(list->size());
      for (uint64_t i = 0; i < list->size(); ++i) {
        auto* material = dynamic_cast<MaterialObject*>(list->objectAt(i));
        if (!material) {
          model->primitiveMaterial.push_back(ModelState::kNoMaterial);
          continue;
        }
        const auto [it, added] = slotOf.try_emplace(material, uint32_t(model->materials.size()));
        if (added) model->materials.emplace_back(material);
        model->primitiveMaterial.push_back(it->second);
      }
      // One material for the whole model is the common case of an array of one.
      if (list->size() == 1) model->primitiveMaterial.clear();
    }
  }
  state_.set(std::move(model));
}

}  // namespace tracer
