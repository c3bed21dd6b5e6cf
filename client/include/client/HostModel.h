// A host model as the client sends it: materials, meshes with their placements, lights, the
// sun settings and the camera, in the host's units (inches, Z up).
#pragma once

#include "hostlink/HXIPC.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace hostclient {

struct HostMaterial {
  HXSIMaterial record{};
  std::string name;
  std::string texturePath;  // empty: no colour texture
  std::string materialType = "Default";
};

struct HostPlacement {
  std::array<float, 16> objToWorld{};  // column by column
  uint64_t rootInstanceId = 0;
};

struct HostMesh {
  static constexpr size_t kVertexFloats = 10;
  std::vector<float> vertices;  // kVertexFloats floats a vertex
  std::vector<uint32_t> faces;  // 5 words a triangle; the fourth is the material slot
  std::vector<HostPlacement> placements;
  uint32_t vertexCount() const { return static_cast<uint32_t>(vertices.size() / kVertexFloats); }
  uint32_t faceCount() const { return static_cast<uint32_t>(faces.size() / 5); }
};

struct HostLight {
  bool spot = false;
  HXSIVector3 color{};  // largest component is the intensity
  HXSIVector3 position{};
  HXSIVector3 direction{};
  float innerConeAngle = 0;  // radians
  float outerConeAngle = 0;
};

struct HostModel {
  std::string name;
  std::vector<HostMaterial> materials;
  std::vector<HostMesh> meshes;
  std::vector<HostLight> lights;
  HXSIBackgroundSettings sun{};
  HXSICamera camera{};
};

std::array<float, 16> identityTransform();

// A small room with a few coloured boxes and a light above them.
HostModel sampleScene();

}  // namespace hostclient
