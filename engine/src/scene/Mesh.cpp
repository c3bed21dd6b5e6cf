// Conversion of the host's staged face batches into the lists the mesh export hands over.
#include "engine/Scene.h"

#include "engine/HostGeometry.h"

namespace engine {

namespace {
using HostGeometry::kFloatsPerVertex;

// The staged list itself when it has no spare room (a mesh sent in one batch), else a copy of
// its exact size: the model's lists stay no larger than their items.
void takeExactly(std::vector<uint32_t>& list, std::vector<uint32_t>& staged) {
  if (staged.capacity() == staged.size()) {
    list.swap(staged);
  } else {
    list.assign(staged.begin(), staged.end());
  }
}
}  // namespace

void Mesh::Clear() {
  // clear() keeps the capacity: a reloaded model usually has meshes of the same size.
  positions.clear();
  normals.clear();
  uvs.clear();
  rawVertices.clear();
  rawIndices.clear();
  rawFaceWords.clear();
  indices.clear();
  faceWords.clear();
}

void Mesh::Init() {
  const size_t vertices = rawVertices.size() / kFloatsPerVertex;
  vertexCount = static_cast<int32_t>(vertices);
  triangleCount = static_cast<int32_t>(rawIndices.size() / 3);

  // One spare position past the last vertex, never filled.
  positions.resize(vertices + 1);
  normals.resize(vertices);
  uvs.resize(2 * vertices);
  boundsMin.setConstant(std::numeric_limits<float>::max());
  boundsMax.setConstant(-std::numeric_limits<float>::max());
  for (size_t i = 0; i < vertices; ++i) {
    const float* v = &rawVertices[i * kFloatsPerVertex];
    positions[i] = {v[0], v[1], v[2]};
    boundsMin = boundsMin.cwiseMin(positions[i]);
    boundsMax = boundsMax.cwiseMax(positions[i]);
    Eigen::Vector3f normal(v[3], v[4], v[5]);
    // A zero normal stays zero rather than becoming NaN.
    if (normal.squaredNorm() > 0.0f) normal /= normal.norm();
    normals[i] = normal;
    uvs[2 * i] = {v[6], v[7]};
    uvs[2 * i + 1] = {v[8], v[9]};
  }

  // The staging lists grow by three indices and two words per face together, so they already
  // hold whole triangles.
  takeExactly(indices, rawIndices);
  takeExactly(faceWords, rawFaceWords);

  // The staging lists are as large as the model itself: gone, not just emptied, once the
  // converted lists hold it.
  std::vector<float>().swap(rawVertices);
  std::vector<uint32_t>().swap(rawIndices);
  std::vector<uint32_t>().swap(rawFaceWords);
}

}  // namespace engine
