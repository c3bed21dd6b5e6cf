#include "scene/GeometricModel.h"

#include <unordered_map>

#include "core/DataArray.h"

namespace tracer {
namespace {
// The model's slot for a material, given one on first sight; none for what is not a material.
uint32_t slotFor(MaterialObject* material, std::unordered_map<Object*, uint32_t>& slotOf,
                 std::vector<Ref<MaterialObject>>& materials) {
  if (!material) return ModelState::kNoMaterial;
  const auto [it, added] = slotOf.try_emplace(material, uint32_t(materials.size()));
  if (added) materials.emplace_back(material);
  return it->second;
}
}  // namespace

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
      // Neighbouring triangles mostly share a material: a run reuses the slot found last.
      Object* previous = nullptr;
      uint32_t previousSlot = ModelState::kNoMaterial;
      for (uint64_t i = 0; i < list->size(); ++i) {
        Object* object = list->objectAt(i);
        if (!object || object != previous) {
          previous = object;
          previousSlot = slotFor(dynamic_cast<MaterialObject*>(object), slotOf, model->materials);
        }
        model->primitiveMaterial.push_back(previousSlot);
      }
      // One material for the whole model is the common case of an array of one.
      if (list->size() == 1) model->primitiveMaterial.clear();
    }
  }
  state_.set(std::move(model));
}

}  // namespace tracer
