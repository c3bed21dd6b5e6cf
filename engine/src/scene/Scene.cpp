// The scene's life: filling by the host, building the path-tracer scene, clearing for a reload
// or for good.
#include "engine/Scene.h"

#include <tbb/parallel_for.h>

namespace engine {

namespace {

void clearModel(Scene& scene) {
  scene.currentMesh.reset();
  scene.meshes.clear();
  scene.lights.clear();  // releases the lights' path-tracer objects
  scene.materials.clear();  // releases each pixel block with the last copy that shares it
  scene.textures.clear();
}

// The renderer's list still points at the materials of the old model; the next preparation
// gives it the new one.
void detachMaterialsFromRenderer(Scene& scene) {
  if (!scene.targets.renderer) return;
  ospRemoveParam(scene.targets.renderer, "material");
  ospCommit(scene.targets.renderer);
}

void clearExportedObjects(Scene& scene) {
  scene.ospMaterials.clear();
  scene.ospInstances.clear();
  scene.ospLights.clear();
}

}  // namespace

void Scene::Clear() {
  clearModel(*this);
  detachMaterialsFromRenderer(*this);
  clearExportedObjects(*this);
  materialCache.clear();
  instanceCache.clear();
  targets = {};
  world.reset();
}

void Scene::ClearModelData() {
  clearModel(*this);
  detachMaterialsFromRenderer(*this);
  clearExportedObjects(*this);
  world.reset();
}

void Scene::InitScene(const SceneTargets& engineObjects) {
  targets = engineObjects;
  world.reset(ospNewWorld());
  // Each mesh converts only its own lists.
  tbb::parallel_for(size_t(0), meshes.size(), [this](size_t m) {
    if (!meshes[m]->isCachedReference) meshes[m]->Init();
  });
  ExportMaterials();
  ExportMeshes_Ospray();
  ExportLights();
}

}  // namespace engine
