// The scene's life: filling by the host, building the path-tracer scene, clearing for a reload
// or for good.
#include "engine/Scene.h"

#include <limits>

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

// Each mesh measured its own box while converting its lists, side by side with the others.
void gatherBounds(Scene& scene) {
  Eigen::Vector3f low = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector3f high = -low;
  for (const std::shared_ptr<Mesh>& mesh : scene.meshes) {
    if (mesh->isCachedReference) continue;
    low = low.cwiseMin(mesh->boundsMin);
    high = high.cwiseMax(mesh->boundsMax);
  }
  Eigen::Map<Eigen::Vector3f>(scene.boundsMin) = low;
  Eigen::Map<Eigen::Vector3f>(scene.boundsMax) = high;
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
  // The meshes' export converts them too, and needs the materials first.
  ExportMaterials();
  ExportMeshes_Ospray();
  gatherBounds(*this);
  ExportLights();
}

}  // namespace engine
