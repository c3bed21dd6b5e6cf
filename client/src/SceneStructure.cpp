/*
 * Checks an Assimp scene, read without post-processing, before anything walks it. It looks for
 * missing lists and entries, indices past their arrays, and nodes met twice, and returns the first
 * fault found as text or nullopt. importModel throws with that text. The checks run in order:
 * materials first, then meshes (which need the material count), then the node graph (which needs
 * the mesh count). typeFacelessMeshes runs only after these checks pass, so every mesh pointer it
 * follows is non-null.
 */
#include "client/SceneStructure.h"

#include <assimp/scene.h>

#include <unordered_set>
#include <vector>

namespace hostclient {
namespace {

// Every face index must stay below mNumVertices, so later lookups of mVertices by face index stay
// inside the array. A face with zero indices is refused as well.
std::optional<std::string> meshFault(const aiMesh* mesh, unsigned materials) {
  if (!mesh) return "a mesh is missing";
  if (mesh->mNumVertices > 0 && !mesh->mVertices) return "a mesh has no vertex positions";
  if (mesh->mMaterialIndex >= materials) return "a mesh names a material the file does not hold";
  if (mesh->mNumFaces > 0 && !mesh->mFaces) return "a mesh has no faces";
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices == 0 || !face.mIndices) return "a face has no vertex indices";
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
      if (face.mIndices[i] >= mesh->mNumVertices) return "a face names a vertex the mesh does not hold";
    }
  }
  return std::nullopt;
}

// Iterative, so a deep graph from a hostile file cannot exhaust the stack here; a node met
// twice (a cycle) would make the conversion place its meshes forever.
std::optional<std::string> graphFault(const aiNode* root, unsigned meshes) {
  // `pending` is used as a stack, so a null root is reported as a missing node on the first pass.
  std::vector<const aiNode*> pending{root};
  std::unordered_set<const aiNode*> visited;
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    if (!node) return "a node of the scene graph is missing";
    // This refuses a cycle, and also a node reached from two parents.
    if (!visited.insert(node).second) return "a node appears twice in the scene graph";
    if (node->mNumMeshes > 0 && !node->mMeshes) return "a node's mesh list is missing";
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= meshes) return "a node names a mesh the file does not hold";
    }
    if (node->mNumChildren > 0 && !node->mChildren) return "a node's child list is missing";
    for (unsigned i = 0; i < node->mNumChildren; ++i) pending.push_back(node->mChildren[i]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sceneStructureFault(const aiScene& scene) {
  if (scene.mNumMaterials > 0 && !scene.mMaterials) return "the material list is missing";
  for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
    if (!scene.mMaterials[i]) return "a material is missing";
  }
  if (scene.mNumMeshes > 0 && !scene.mMeshes) return "the mesh list is missing";
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    if (auto fault = meshFault(scene.mMeshes[i], scene.mNumMaterials)) return fault;
  }
  return graphFault(scene.mRootNode, scene.mNumMeshes);
}

void typeFacelessMeshes(aiScene& scene) {
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    aiMesh& mesh = *scene.mMeshes[i];
    // Only meshes with no faces and no primitive type are changed; every other mesh keeps its
    // type.
    if (mesh.mNumFaces == 0 && mesh.mPrimitiveTypes == 0) mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  }
}

}  // namespace hostclient
