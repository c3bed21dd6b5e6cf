// Meshes to path-tracer geometry. Vertices stay in the host's object coordinates (inches,
// Z up); each placement's instance transform carries the change to metres with Y up, so one
// geometry serves every placement of a mesh. Placements are cached by the host's root-instance
// identifier, so that a reload can reuse them without resending their geometry.
#include <Eigen/Core>
#include <tbb/parallel_for.h>

#include <mutex>
#include <unordered_set>

#include "OspExport.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

// Host (x, y, z) inches, Z up -> (0.0254 x, 0.0254 z, -0.0254 y) metres, Y up.
Eigen::Matrix4f hostToWorld() {
  Eigen::Matrix4f c;
  c << 0.0254f, 0, 0, 0,
       0, 0, 0.0254f, 0,
       0, -0.0254f, 0, 0,
       0, 0, 0, 1;
  return c;
}

// The affine part of C x M: the three columns of the linear part, then the translation.
std::array<float, 12> instanceTransform(const std::array<float, 16>& objToWorld) {
  static const Eigen::Matrix4f c = hostToWorld();
  const Eigen::Matrix4f p = c * Eigen::Map<const Eigen::Matrix4f>(objToWorld.data());
  std::array<float, 12> affine;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 3; ++row) affine[static_cast<size_t>(3 * column + row)] = p(row, column);
  return affine;
}

OspRef makeGeometry(Mesh& mesh) {
  OspRef geometry(ospNewGeometry("mesh"));
  const auto vertices = static_cast<uint64_t>(mesh.vertexCount);
  SetCopiedArray(geometry, "vertex.position", mesh.Positions().data(), OSP_VEC3F, vertices);
  SetCopiedArray(geometry, "vertex.normal", mesh.Normals().data(), OSP_VEC3F, vertices);
  // Only the first of each vertex's two coordinate pairs is used for texturing.
  const std::vector<Eigen::Vector2f>& uvs = mesh.Uvs();
  if (!uvs.empty())
    SetCopiedStridedArray(geometry, "vertex.texcoord", uvs.data(), OSP_VEC2F, vertices,
                          2 * sizeof(Eigen::Vector2f));
  if (!mesh.VertexColors().empty())
    SetCopiedArray(geometry, "vertex.color", mesh.VertexColors().data(), OSP_VEC3F, vertices);
  SetCopiedArray(geometry, "index", mesh.indices.data(), OSP_VEC3UI,
                 static_cast<uint64_t>(mesh.triangleCount));
  ospCommit(geometry);
  return geometry;
}

// Made only if a triangle names a material the list does not have (the host's faces are
// outside input); such triangles render in a neutral material instead of reading past the
// list. One per export, whichever mesh asks first.
class NeutralMaterial {
 public:
  OSPObject get() {
    std::call_once(made_, [this] { material_ = NewNeutralMaterial(); });
    return material_;
  }

 private:
  std::once_flag made_;
  OspRef material_;
};

// Plain handles: the path tracer's copy of the list keeps the materials alive. Counting a
// reference per triangle here would also make every exporting thread write to the count of
// the same few materials. Most meshes use one material throughout: their list holds that one
// material alone, which the model applies to every triangle, instead of a handle per triangle.
std::vector<OSPObject> triangleMaterials(const Mesh& mesh, const std::vector<OspRef>& materials,
                                         NeutralMaterial& neutral) {
  const auto materialOf = [&](size_t triangle) -> OSPObject {
    const uint32_t index = mesh.faceWords[2 * triangle];
    return index < materials.size() ? materials[index].get() : neutral.get();
  };
  const auto triangles = static_cast<size_t>(mesh.triangleCount);
  std::vector<OSPObject> perTriangle{materialOf(0)};
  for (size_t t = 1; t < triangles; ++t) {
    OSPObject material = materialOf(t);
    if (perTriangle.size() == 1 && material == perTriangle[0]) continue;
    // The first change of material: every triangle before it had the first one.
    if (perTriangle.size() == 1) perTriangle.assign(t, perTriangle[0]);
    perTriangle.push_back(material);
  }
  return perTriangle;
}

// The geometry, model and group of one mesh, and an instance of the group per placement, in
// the order of the mesh's matrices. The instances hold the rest alive.
std::vector<OspRef> exportPlacements(Mesh& mesh, const std::vector<OspRef>& materials,
                                     NeutralMaterial& neutral) {
  const OspRef geometry = makeGeometry(mesh);
  const std::vector<OSPObject> perTriangle = triangleMaterials(mesh, materials, neutral);
  const OspRef model(ospNewGeometricModel(geometry));
  SetCopiedArray(model, "material", perTriangle.data(), OSP_MATERIAL, perTriangle.size());
  ospCommit(model);

  // The group's commit builds its BVH, here, while the mesh's arrays are still in the cache.
  const OspRef group(ospNewGroup());
  ospSetObjectAsData(group, "geometry", OSP_GEOMETRIC_MODEL, model);
  ospCommit(group);

  std::vector<OspRef> instances;
  instances.reserve(mesh.objToWorld.size());
  for (const std::array<float, 16>& objToWorld : mesh.objToWorld) {
    OspRef instance(ospNewInstance(group));
    const std::array<float, 12> transform = instanceTransform(objToWorld);
    ospSetParam(instance, "transform", OSP_AFFINE3F, transform.data());
    ospCommit(instance);
    instances.push_back(std::move(instance));
  }
  return instances;
}

}  // namespace

void Scene::ExportMeshes_Ospray() {
  ospInstances.clear();
  NeutralMaterial neutral;

  // A mesh's conversion and objects depend only on the mesh and the material list, and a model
  // has thousands of small meshes: each is converted and exported in one go (its lists still in
  // the cache), side by side with the others. The path tracer's objects count references
  // atomically and lock their own parameters, so they may be made on any thread.
  std::vector<std::vector<OspRef>> placements(meshes.size());
  tbb::parallel_for(size_t(0), meshes.size(), [&](size_t m) {
    Mesh& mesh = *meshes[m];
    if (mesh.isCachedReference) return;
    mesh.Init();
    // Nothing to place without a triangle; the path tracer would reject the empty geometry.
    if (mesh.triangleCount == 0) return;
    placements[m] = exportPlacements(mesh, ospMaterials, neutral);
  });

  // The world's list and the cache follow the meshes' order, as a reference to a cached
  // placement may name one that an earlier mesh of this same export has just replaced.
  // Entries that were in the cache before this export stay only if a mesh places them again.
  const bool hadEntries = !instanceCache.empty();
  size_t placementCount = 0;
  for (const std::vector<OspRef>& made : placements) placementCount += made.size();
  ospInstances.reserve(placementCount);
  instanceCache.reserve(instanceCache.size() + placementCount);
  for (size_t m = 0; m < meshes.size(); ++m) {
    const Mesh& mesh = *meshes[m];
    if (mesh.isCachedReference) {
      // An identifier the cache does not know (the host did not ask IsCached) places nothing:
      // there is no geometry to place.
      const auto cached = instanceCache.find(mesh.rootInstanceIds.front());
      if (cached != instanceCache.end()) ospInstances.push_back(cached->second);
      continue;
    }
    // Billboards carry no identifiers: their placements reach the world but never the cache.
    const size_t identified = mesh.IsStatic() ? mesh.rootInstanceIds.size() : 0;
    for (size_t k = 0; k < placements[m].size(); ++k) {
      if (k < identified) instanceCache[mesh.rootInstanceIds[k]] = placements[m][k];
      ospInstances.push_back(std::move(placements[m][k]));
    }
  }

  if (hadEntries) {
    std::unordered_set<uint64_t> placed;
    placed.reserve(ospInstances.size());
    for (const std::shared_ptr<Mesh>& mesh : meshes)
      placed.insert(mesh->rootInstanceIds.begin(), mesh->rootInstanceIds.end());
    std::erase_if(instanceCache, [&](const auto& entry) { return !placed.count(entry.first); });
  }

  // The light export, which follows, commits the world: one commit, one walk over its
  // thousands of instances, builds it.
  SetObjectArray(world, "instance", OSP_INSTANCE, ospInstances);
}

}  // namespace engine
