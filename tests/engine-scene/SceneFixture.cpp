/*
 * Helpers that feed the engine the way the host does: materials with fixed spare values, packed
 * vertex and face arrays, a one-triangle mesh and a translation matrix. Texture-bearing materials
 * are returned only after their decodes have been attached.
 */
#include "SceneFixture.h"

namespace engine {

void AppendMaterial(RaytraceImpl& engine, const MaterialSpec& material) {
  const float spare[3] = {0, 0, 0};
  // The spec's colour goes to the second colour slot. The other two colours, the spare value, the
  // spare count and the spare flag get zeros or false, and the texture flag follows whether a path
  // is given.
  engine.AppendMaterial(material.index, material.name.c_str(), spare, material.colour.data(), spare,
                        material.diffuse, 0.0f, material.reflection, material.glossiness,
                        material.refractionIndex, 0, material.opacity, !material.texturePath.empty(),
                        material.texturePath.c_str(), material.reliefStrength, material.luminance, false,
                        material.type.c_str(), material.id);
  // Textures are decoded on other threads; these tests look at the material once it has its.
  if (material.texturePath.empty()) return;
  // The decodes must finish before AttachArrivedTextures can find them.
  engine.scene().textures.awaitDecodes();
  engine.scene().AttachArrivedTextures();
}

Matrix Translation(float x, float y, float z) {
  // Sixteen floats with the offset in entries 12 to 14.
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

void AppendFaces(RaytraceImpl& engine, const std::vector<HostVertex>& vertices,
                 const std::vector<std::array<uint32_t, 4>>& faces) {
  std::vector<float> floats;
  // Each vertex becomes its position, normal and texture coordinates in that order.
  for (const HostVertex& v : vertices) {
    floats.insert(floats.end(), v.position.begin(), v.position.end());
    floats.insert(floats.end(), v.normal.begin(), v.normal.end());
    floats.insert(floats.end(), v.uvs.begin(), v.uvs.end());
  }
  std::vector<uint32_t> words;
  // Every face becomes five words, the last always zero.
  for (const auto& f : faces) words.insert(words.end(), {f[0], f[1], f[2], f[3], 0u});
  engine.AppendFaces(static_cast<int32_t>(vertices.size()), floats.data(),
                     static_cast<int32_t>(faces.size()), words.data());
}

int32_t AppendTriangleMesh(RaytraceImpl& engine, const Matrix& placement, uint64_t id,
                           uint32_t material) {
  const int32_t index = engine.StartMesh(placement.data(), id);
  // Vertices at the origin, (10,0,0) and (0,10,0), with the material as the face's fourth word.
  AppendFaces(engine, {{{0, 0, 0}}, {{10, 0, 0}}, {{0, 10, 0}}}, {{0, 1, 2, material}});
  engine.EndMesh();
  return index;
}

}  // namespace engine
