/*
 * Sends a converted HostModel to the application through HXServerProxy in a fixed order: every
 * material, then each mesh that has placements, then the lights, sun, camera and name, ending with
 * prepareRendering. A mesh's triangles go out in batches, each carrying only the vertices its own
 * faces use, renumbered from zero so that every batch stands on its own. On a reload, a mesh whose
 * first placement the server reports as cached is not sent again; each of its placements is only
 * instanced again by identifier.
 */
#include "client/ModelSender.h"

#include <unordered_map>

namespace hostclient {

using HXIPCGeometry::kFloatsPerVertex;
using HXIPCGeometry::kWordsPerFace;

void sendFaceBatches(HXServerProxy& server, const std::string& modelGUID, const HostMesh& mesh, size_t facesPerBatch) {
  std::vector<float> vertices;
  std::vector<uint32_t> faces;
  std::unordered_map<uint32_t, uint32_t> batchIndex;  // mesh vertex -> vertex of this batch
  const size_t faceCount = mesh.faceCount();
  for (size_t first = 0; first < faceCount; first += facesPerBatch) {
    vertices.clear();
    faces.clear();
    batchIndex.clear();
    // The last batch may be shorter: 250 faces at 100 per batch go as faces 0–99, 100–199 and
    // 200–249.
    size_t last = std::min(faceCount, first + facesPerBatch);
    for (size_t f = first; f < last; ++f) {
      const uint32_t* face = &mesh.faces[f * kWordsPerFace];
      for (int corner = 0; corner < 3; ++corner) {
        uint32_t source = face[corner];
        // The index is checked before any vertex data is read, so a bad face throws instead of
        // reading past mesh.vertices.
        if (source >= mesh.vertexCount()) throw std::out_of_range("face refers past the mesh's vertices");
        // try_emplace assigns the next batch number only the first time a mesh vertex is seen. For
        // example, faces (7,3,9) and (3,9,12) send vertices 7,3,9,12 as 0,1,2,3 and faces (0,1,2)
        // and (1,2,3).
        auto [slot, added] = batchIndex.try_emplace(source, static_cast<uint32_t>(vertices.size() / kFloatsPerVertex));
        const float* vertex = &mesh.vertices[size_t(source) * kFloatsPerVertex];
        if (added) vertices.insert(vertices.end(), vertex, vertex + kFloatsPerVertex);
        faces.push_back(slot->second);
      }
      // Only the three corners are renumbered; the face's other two words pass through unchanged.
      faces.push_back(face[3]);
      faces.push_back(face[4]);
    }
    server.appendFaces(modelGUID, faces, vertices);
  }
}

void sendModel(HXServerProxy& server, const std::string& modelGUID, const HostModel& model, bool reload) {
  for (const auto& material : model.materials)
    server.appendMaterial(modelGUID, material.record, material.name, material.texturePath, material.materialType);

  for (const auto& mesh : model.meshes) {
    if (mesh.placements.empty()) continue;
    const HostPlacement& first = mesh.placements.front();
    // Only the first placement's identifier is checked against the cache.
    if (reload && server.isCached(modelGUID, first.rootInstanceId)) {
      // The application kept this geometry from the last load: place it again by identifier.
      for (const auto& placement : mesh.placements) server.instanciateMesh(modelGUID, placement.rootInstanceId);
      continue;
    }
    // The first placement's transform travels with startMesh; the other placements are instanced
    // afterwards from the returned index.
    int32_t index = server.startMesh(modelGUID, first.objToWorld, first.rootInstanceId);
    sendFaceBatches(server, modelGUID, mesh);
    server.endMesh(modelGUID);
    // A negative index means the geometry has already been sent and ended, but the extra
    // placements are skipped.
    if (index < 0) continue;  // the application ignored the mesh (an image capture is running)
    for (size_t i = 1; i < mesh.placements.size(); ++i)
      server.instanciateMesh(modelGUID, static_cast<uint32_t>(index), mesh.placements[i].objToWorld,
                             mesh.placements[i].rootInstanceId);
  }

  for (const auto& light : model.lights) {
    if (light.spot)
      server.appendSpotLight(modelGUID, light.color, light.position, light.direction, light.innerConeAngle,
                             light.outerConeAngle);
    else
      server.appendOmniLight(modelGUID, light.color, light.position);
  }
  server.setBackgroundSettings(modelGUID, model.sun);
  server.setCamera(modelGUID, model.camera, false, 0.0f, 1.0f, false);
  server.setModelName(modelGUID, model.name);
  // The window is shown only on a first load; prepareRendering is still told whether this is a
  // reload.
  if (!reload) server.showWindowForModel(modelGUID);
  server.prepareRendering(modelGUID, reload);
}

}  // namespace hostclient
