// Scenes with the holes importers leave in broken files: each is named, and a whole scene is
// not refused.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/SceneStructure.h"

namespace hostclient {
namespace {

// One triangle with its material, placed by a child of the root.
std::unique_ptr<aiScene> triangleScene() {
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  auto* mesh = new aiMesh;
  mesh->mNumVertices = 3;
  mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->mNumFaces = 1;
  mesh->mFaces = new aiFace[1];
  mesh->mFaces[0].mNumIndices = 3;
  mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  auto* child = new aiNode("part");
  child->mNumMeshes = 1;
  child->mMeshes = new unsigned[1]{0};
  scene->mRootNode = new aiNode("root");
  scene->mRootNode->addChildren(1, &child);
  return scene;
}

TEST(SceneStructure, AWholeSceneHasNoFault) { EXPECT_FALSE(sceneStructureFault(*triangleScene())); }

TEST(SceneStructure, EachHoleIsNamed) {
  struct Case {
    const char* fault;
    std::function<void(aiScene&)> damage;
    std::function<void(aiScene&)> repair = [](aiScene&) {};  // so the scene can be freed
  };
  const Case cases[] = {
      {"a node of the scene graph is missing",
       [](aiScene& s) {
         delete s.mRootNode->mChildren[0];
         s.mRootNode->mChildren[0] = nullptr;
       }},
      {"a node names a mesh the file does not hold", [](aiScene& s) { s.mRootNode->mChildren[0]->mMeshes[0] = 1; }},
      {"a node appears twice in the scene graph",
       [](aiScene& s) { s.mRootNode->mChildren[0]->addChildren(1, &s.mRootNode); },
       [](aiScene& s) { s.mRootNode->mChildren[0]->mChildren[0] = nullptr; }},
      {"a face has no vertex indices",
       [](aiScene& s) {
         aiFace& face = s.mMeshes[0]->mFaces[0];
         delete[] face.mIndices;
         face.mIndices = nullptr;
         face.mNumIndices = 0;
       }},
      {"a face names a vertex the mesh does not hold", [](aiScene& s) { s.mMeshes[0]->mFaces[0].mIndices[2] = 3; }},
      {"a mesh names a material the file does not hold", [](aiScene& s) { s.mMeshes[0]->mMaterialIndex = 1; }},
      {"a mesh is missing",
       [](aiScene& s) {
         delete s.mMeshes[0];
         s.mMeshes[0] = nullptr;
       }},
      {"a material is missing",
       [](aiScene& s) {
         delete s.mMaterials[0];
         s.mMaterials[0] = nullptr;
       }},
  };
  for (const Case& c : cases) {
    auto scene = triangleScene();
    c.damage(*scene);
    EXPECT_EQ(sceneStructureFault(*scene).value_or("no fault"), c.fault);
    c.repair(*scene);
  }
}

}  // namespace
}  // namespace hostclient
