// Rolling hills for the benchmarks: one mesh of gridSide x gridSide points 10 inches apart
// (2 (gridSide - 1)^2 triangles), so the whole model is one BVH build and one instance.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/RaytraceImpl.h"

namespace benchapp {

constexpr float kSpacing = 10.0f;  // inches between grid points

inline void BuildTerrain(engine::RaytraceImpl& engine, int gridSide) {
  const float green[3] = {0.35f, 0.5f, 0.25f};
  engine.AppendMaterial(-1, "grass", green, green, green, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false, "", 1);
  const auto side = static_cast<uint32_t>(gridSide);
  std::vector<float> vertices;
  vertices.reserve(size_t{side} * side * 10);
  const float half = kSpacing * (gridSide - 1) / 2;
  for (int row = 0; row < gridSide; ++row) {
    for (int column = 0; column < gridSide; ++column) {
      const float x = column * kSpacing - half, y = row * kSpacing - half;
      const float z = 60.0f * std::sin(x / 400.0f) * std::cos(y / 530.0f);
      vertices.insert(vertices.end(), {x, y, z, 0, 0, 1, 0, 0, 0, 0});
    }
  }
  std::vector<uint32_t> faces;
  faces.reserve(size_t{side - 1} * (side - 1) * 10);
  for (uint32_t row = 0; row + 1 < side; ++row) {
    for (uint32_t column = 0; column + 1 < side; ++column) {
      const uint32_t a = row * side + column, b = a + 1, c = a + side, d = c + 1;
      faces.insert(faces.end(), {a, b, d, 0, 0, a, d, c, 0, 0});
    }
  }
  const float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  engine.StartMesh(placement, 1);
  engine.AppendFaces(gridSide * gridSide, vertices.data(), static_cast<int32_t>(faces.size() / 5), faces.data());
  engine.EndMesh();
}

}  // namespace benchapp
