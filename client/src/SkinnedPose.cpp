#include "client/SkinnedPose.h"

#include <assimp/scene.h>

#include <cmath>
#include <vector>

namespace hostclient {
namespace {

aiMatrix4x4 worldOf(const aiNode* node) {
  aiMatrix4x4 world;
  for (; node; node = node->mParent) world = node->mTransformation * world;
  return world;
}

// The first node that holds mesh `index`.
const aiNode* holderOf(const aiNode& node, unsigned index) {
  for (unsigned i = 0; i < node.mNumMeshes; ++i)
    if (node.mMeshes[i] == index) return &node;
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    if (const aiNode* found = node.mChildren[i] ? holderOf(*node.mChildren[i], index) : nullptr) return found;
  return nullptr;
}

bool finite(const aiMatrix4x4& m) {
  for (unsigned row = 0; row < 4; ++row)
    for (unsigned column = 0; column < 4; ++column)
      if (!std::isfinite(m[row][column])) return false;
  return true;
}

aiMatrix4x4 scaled(const aiMatrix4x4& m, float weight) {
  aiMatrix4x4 out = m;
  for (unsigned row = 0; row < 4; ++row)
    for (unsigned column = 0; column < 4; ++column) out[row][column] *= weight;
  return out;
}

aiMatrix4x4 sum(const aiMatrix4x4& a, const aiMatrix4x4& b) {
  aiMatrix4x4 out = a;
  for (unsigned row = 0; row < 4; ++row)
    for (unsigned column = 0; column < 4; ++column) out[row][column] += b[row][column];
  return out;
}

void pose(aiMesh& mesh, const aiNode& root, const aiMatrix4x4& intoHolder) {
  // Per vertex: the weighted sum of what each bone does to it, and the weight summed.
  std::vector<aiMatrix4x4> blend(mesh.mNumVertices, scaled(aiMatrix4x4(), 0));
  std::vector<float> weight(mesh.mNumVertices, 0);
  for (unsigned b = 0; b < mesh.mNumBones; ++b) {
    const aiBone* bone = mesh.mBones[b];
    const aiNode* node = bone ? root.FindNode(bone->mName) : nullptr;
    if (!node || !bone->mWeights) continue;
    // From the mesh's bind space to where the bone now stands.
    const aiMatrix4x4 moves = worldOf(node) * bone->mOffsetMatrix;
    if (!finite(moves)) continue;
    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
      const aiVertexWeight& vertexWeight = bone->mWeights[w];
      if (vertexWeight.mVertexId >= mesh.mNumVertices || !(vertexWeight.mWeight > 0)) continue;
      blend[vertexWeight.mVertexId] = sum(blend[vertexWeight.mVertexId], scaled(moves, vertexWeight.mWeight));
      weight[vertexWeight.mVertexId] += vertexWeight.mWeight;
    }
  }
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    if (!(weight[v] > 0)) continue;
    const aiMatrix4x4 moves = intoHolder * scaled(blend[v], 1 / weight[v]);
    mesh.mVertices[v] = moves * mesh.mVertices[v];
    if (mesh.mNormals) {
      // Normals turn with the inverse transpose; a bone that squashes flat leaves them be.
      aiMatrix4x4 inverse = moves;
      if (std::fabs(inverse.Determinant()) < 1e-12f) continue;
      const aiMatrix3x3 turn = aiMatrix3x3(inverse.Inverse().Transpose());
      aiVector3D normal = turn * mesh.mNormals[v];
      if (normal.SquareLength() > 0) mesh.mNormals[v] = normal.Normalize();
    }
  }
}

}  // namespace

void poseSkinnedMeshes(aiScene& scene) {
  if (!scene.mRootNode) return;
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    aiMesh* mesh = scene.mMeshes[i];
    if (!mesh || mesh->mNumBones == 0 || !mesh->mBones || !mesh->mVertices) continue;
    const aiNode* holder = holderOf(*scene.mRootNode, i);
    if (!holder) continue;
    aiMatrix4x4 intoHolder = worldOf(holder);
    if (!finite(intoHolder) || std::fabs(intoHolder.Determinant()) < 1e-12f) continue;
    intoHolder.Inverse();
    pose(*mesh, *scene.mRootNode, intoHolder);
  }
}

}  // namespace hostclient
