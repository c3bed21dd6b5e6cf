// A skinned mesh stands as its bones pose it, whatever the node that holds it says.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "client/SkinnedPose.h"

namespace hostclient {
namespace {

aiMatrix4x4 quarterTurnAboutX() {
  aiMatrix4x4 turn;
  return aiMatrix4x4::RotationX(-1.5707963f, turn);
}

aiMatrix4x4 moved(float x, float y, float z) {
  aiMatrix4x4 move;
  return aiMatrix4x4::Translation(aiVector3D(x, y, z), move);
}

aiBone* boneOf(const char* name, const aiMatrix4x4& offset, std::initializer_list<aiVertexWeight> weights) {
  auto* bone = new aiBone;
  bone->mName = name;
  bone->mOffsetMatrix = offset;
  bone->mNumWeights = static_cast<unsigned>(weights.size());
  bone->mWeights = new aiVertexWeight[weights.size()];
  std::copy(weights.begin(), weights.end(), bone->mWeights);
  return bone;
}

void expectNear(const aiVector3D& actual, const aiVector3D& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// As 3ds Max's DirectX files come: the node holding the mesh turns it a quarter round, and the
// bones (one of them lifted by 2) undo that.
TEST(SkinnedPose, VerticesFollowTheirBonesNotTheNodeHoldingTheMesh) {
  aiScene scene;
  scene.mRootNode = new aiNode("root");
  auto* holder = new aiNode("holder");
  holder->mTransformation = quarterTurnAboutX();
  holder->mNumMeshes = 1;
  holder->mMeshes = new unsigned[1]{0};
  auto* hip = new aiNode("hip");
  auto* head = new aiNode("head");
  head->mTransformation = moved(0, 2, 0);
  aiNode* children[] = {holder, hip};
  scene.mRootNode->addChildren(2, children);
  hip->addChildren(1, &head);

  auto* mesh = new aiMesh;
  mesh->mNumVertices = 4;
  mesh->mVertices = new aiVector3D[4]{{1, 0, 2}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  mesh->mNormals = new aiVector3D[4]{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  mesh->mNumBones = 3;
  mesh->mBones = new aiBone*[3]{
      // Vertex 0 on the hip alone, vertex 1 half on each; a weight beyond the vertices.
      boneOf("hip", aiMatrix4x4(), {{0, 1.0f}, {1, 0.5f}, {99, 1.0f}}),
      boneOf("head", moved(0, -2, 0), {{1, 0.5f}}),
      // A bone whose node is missing leaves vertex 3 as it was.
      boneOf("tail", moved(5, 5, 5), {{3, 1.0f}})};
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh*[1]{mesh};

  poseSkinnedMeshes(scene);

  // Placed by the holder, the vertices stand where the bones put them: in the file's space,
  // not turned.
  const aiMatrix4x4 holderWorld = quarterTurnAboutX();
  expectNear(holderWorld * mesh->mVertices[0], {1, 0, 2}, "on the hip");
  expectNear(holderWorld * mesh->mVertices[1], {0, 1, 0}, "on both, which agree");
  expectNear(mesh->mVertices[2], {0, 0, 1}, "weighed on by no bone");
  expectNear(mesh->mVertices[3], {1, 1, 1}, "on a bone without its node");
  expectNear(aiMatrix3x3(holderWorld) * mesh->mNormals[0], {0, 1, 0}, "normal on the hip");
  expectNear(mesh->mNormals[2], {0, 1, 0}, "normal weighed on by no bone");

  // The head raised by one more: the vertex half on it rises by a half.
  head->mTransformation = moved(0, 3, 0);
  mesh->mVertices[1] = {0, 1, 0};
  poseSkinnedMeshes(scene);
  expectNear(holderWorld * mesh->mVertices[1], {0, 1.5f, 0}, "half on the raised head");
}

}  // namespace
}  // namespace hostclient
