#include "client/HostModel.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace hostclient {

namespace {

constexpr float kInchesPerMetre = 39.37008f;

// Assimp's Y-up metres to the host's Z-up inches: (x, y, z) -> (x, -z, y) scaled.
aiMatrix4x4 hostFromImported() {
  const float s = kInchesPerMetre;
  return aiMatrix4x4(s, 0, 0, 0, 0, 0, -s, 0, 0, s, 0, 0, 0, 0, 0, 1);
}

std::array<float, 16> columnMajor(const aiMatrix4x4& m) {
  return {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4};
}

HostMaterial convertMaterial(const aiMaterial& source, size_t slot, const std::filesystem::path& folder) {
  HostMaterial material;
  aiString name;
  material.name = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? name.C_Str() : "Material " + std::to_string(slot);
  aiColor3D diffuse(0.8f, 0.8f, 0.8f);
  source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
  float opacity = 1;
  source.Get(AI_MATKEY_OPACITY, opacity);
  float refraction = 0;
  source.Get(AI_MATKEY_REFRACTI, refraction);
  aiString texture;
  if (source.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0 &&
      texture.C_Str()[0] != '*')  // embedded textures have no file to hand over
    material.texturePath = (folder / texture.C_Str()).lexically_normal().string();
  material.record.index = -1;
  material.record.color1 = material.record.color2 = material.record.color3 =
      HXSIVector3Make(diffuse.r, diffuse.g, diffuse.b);
  material.record.diffuse = 1;
  material.record.opacity = std::clamp(opacity, 0.0f, 1.0f);
  material.record.refractionIndex = opacity < 1 ? refraction : 0;
  material.record.materialId = 5000 + slot;
  return material;
}

HostMesh convertMesh(const aiMesh& source) {
  HostMesh mesh;
  mesh.vertices.reserve(size_t(source.mNumVertices) * 10);
  for (unsigned i = 0; i < source.mNumVertices; ++i) {
    const aiVector3D& p = source.mVertices[i];
    aiVector3D n = source.HasNormals() ? source.mNormals[i] : aiVector3D(0, 0, 1);
    aiVector3D t = source.HasTextureCoords(0) ? source.mTextureCoords[0][i] : aiVector3D();
    aiVector3D t2 = source.HasTextureCoords(1) ? source.mTextureCoords[1][i] : t;
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y, t2.x, t2.y});
  }
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines left over after triangulation
    mesh.faces.insert(mesh.faces.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2], source.mMaterialIndex, 0});
  }
  return mesh;
}

void placeNodes(const aiNode& node, const aiMatrix4x4& parent, HostModel& model, uint64_t& nextId) {
  aiMatrix4x4 world = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i)
    model.meshes.at(node.mMeshes[i]).placements.push_back({columnMajor(world), nextId++});
  for (unsigned i = 0; i < node.mNumChildren; ++i) placeNodes(*node.mChildren[i], world, model, nextId);
}

aiMatrix4x4 nodeWorld(const aiScene& scene, const aiString& name) {
  const aiNode* node = scene.mRootNode->FindNode(name);
  aiMatrix4x4 world;
  for (; node; node = node->mParent) world = node->mTransformation * world;
  return hostFromImported() * world;
}

HXSIVector3 toVector(const aiVector3D& v) { return HXSIVector3Make(v.x, v.y, v.z); }

}  // namespace

HostModel importModel(const std::string& path) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                     aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
  if (!scene || !scene->mRootNode) throw std::runtime_error("cannot import " + path + ": " + importer.GetErrorString());

  HostModel model = sampleScene();  // sun and camera of the sample, until the file says otherwise
  model.name = std::filesystem::path(path).stem().string();
  model.materials.clear();
  model.meshes.clear();
  model.lights.clear();
  auto folder = std::filesystem::path(path).parent_path();
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) model.materials.push_back(convertMaterial(*scene->mMaterials[i], i, folder));
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) model.meshes.push_back(convertMesh(*scene->mMeshes[i]));
  uint64_t nextId = 1;
  placeNodes(*scene->mRootNode, hostFromImported(), model, nextId);

  for (unsigned i = 0; i < scene->mNumLights; ++i) {
    const aiLight& source = *scene->mLights[i];
    if (source.mType != aiLightSource_POINT && source.mType != aiLightSource_SPOT) continue;
    aiMatrix4x4 world = nodeWorld(*scene, source.mName);
    HostLight light;
    light.spot = source.mType == aiLightSource_SPOT;
    light.color = HXSIVector3Make(source.mColorDiffuse.r, source.mColorDiffuse.g, source.mColorDiffuse.b);
    light.position = toVector(world * source.mPosition);
    aiMatrix3x3 rotation(world);
    light.direction = toVector(rotation * source.mDirection);
    light.innerConeAngle = source.mAngleInnerCone;
    light.outerConeAngle = source.mAngleOuterCone;
    model.lights.push_back(light);
  }
  return model;
}

}  // namespace hostclient
