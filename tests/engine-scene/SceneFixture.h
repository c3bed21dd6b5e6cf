// Building small scenes through the engine's scene-building calls, as the host would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/RaytraceImpl.h"

namespace engine {

// One material as the host describes it; defaults give a plain opaque diffuse material.
struct MaterialSpec {
  std::string name = "plain";
  std::array<float, 3> colour = {0.2f, 0.4f, 0.6f};  // base colour
  float diffuse = 1.0f;
  float reflection = 0.0f;
  int32_t glossiness = 0;
  float refractionIndex = 0.0f;
  float opacity = 1.0f;
  std::string texturePath;  // empty: no texture
  float reliefStrength = 0.0f;
  float luminance = 0.0f;
  std::string type = "Standard";
  uint64_t id = 1;
  int32_t index = -1;  // -1 appends
};

// Returns once the material's texture, if it names one, has arrived.
void AppendMaterial(RaytraceImpl& engine, const MaterialSpec& material);

using Matrix = std::array<float, 16>;  // column by column, inches, Z up
Matrix Translation(float x, float y, float z);

// One vertex as the host sends it: position, normal, two texture-coordinate pairs.
struct HostVertex {
  std::array<float, 3> position;
  std::array<float, 3> normal = {0, 0, 1};
  std::array<float, 4> uvs = {0, 0, 0, 0};
};

// Sends one face batch of the given vertices and faces (three indices and a material index
// each; the host's fifth word is 0).
void AppendFaces(RaytraceImpl& engine, const std::vector<HostVertex>& vertices,
                 const std::vector<std::array<uint32_t, 4>>& faces);

// A new mesh of one triangle in material `material`, placed once at `placement`.
int32_t AppendTriangleMesh(RaytraceImpl& engine, const Matrix& placement, uint64_t id,
                           uint32_t material = 0);

// An engine with its own empty scene for each test.
class EngineTest : public testing::Test {
 protected:
  RaytraceImpl engine;
  Scene& scene = engine.scene();
};

}  // namespace engine
