// Meshes, billboards and their placements as the host sends them: raw, in inches with Z up,
// until the rendering is prepared.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/HostGeometry.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

using HostGeometry::kFloatsPerVertex;
using HostGeometry::kWordsPerFace;

std::array<float, 16> matrixOf(const float objToWorld[16]) {
  std::array<float, 16> matrix;
  std::copy(objToWorld, objToWorld + 16, matrix.begin());
  return matrix;
}

int32_t appendMesh(Scene& scene, std::shared_ptr<Mesh> mesh) {
  scene.meshes.push_back(std::move(mesh));
  return static_cast<int32_t>(scene.meshes.size() - 1);
}

// A mesh the host may add placements to: ordinary geometry, not a reference to a cached one.
StaticMesh* placeableMesh(Scene& scene, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= scene.meshes.size()) return nullptr;
  Mesh* mesh = scene.meshes[static_cast<size_t>(index)].get();
  if (!mesh->IsStatic() || mesh->isCachedReference) return nullptr;
  return static_cast<StaticMesh*>(mesh);
}

Billboard* billboardAt(Scene& scene, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= scene.meshes.size()) return nullptr;
  return dynamic_cast<Billboard*>(scene.meshes[static_cast<size_t>(index)].get());
}

// Positions within 1e-10 of zero, and NaN, become exactly 0 so that the bounds and the
// acceleration structure never see denormals or NaN from the host's exporter.
float cleanCoordinate(float value) { return std::fabs(value) > 1e-10f ? value : 0.0f; }

}  // namespace

int32_t RaytraceImpl::StartMesh(const float objToWorld[16], uint64_t rootInstanceId) {
  auto mesh = std::make_shared<StaticMesh>();
  mesh->objToWorld.push_back(matrixOf(objToWorld));
  mesh->rootInstanceIds.push_back(rootInstanceId);
  scene_.currentMesh = mesh;
  return appendMesh(scene_, std::move(mesh));
}

void RaytraceImpl::AppendFaces(int32_t vertexCount, const float* vertices, int32_t faceCount,
                               const uint32_t* faces) {
  Mesh* mesh = scene_.currentMesh.get();
  if (!mesh) return;
  std::vector<float>& raw = mesh->rawVertices;
  const size_t base = raw.size() / kFloatsPerVertex;
  const size_t added = vertexCount > 0 && vertices ? static_cast<size_t>(vertexCount) : 0;
  // Vertex indices are 32-bit: a mesh cannot address more vertices than that.
  if (base + added > std::numeric_limits<uint32_t>::max()) return;

  raw.reserve(raw.size() + added * kFloatsPerVertex);
  for (size_t v = 0; v < added; ++v) {
    const float* vertex = vertices + v * kFloatsPerVertex;
    for (size_t i = 0; i < 3; ++i) raw.push_back(cleanCoordinate(vertex[i]));
    raw.insert(raw.end(), vertex + 3, vertex + kFloatsPerVertex);
  }

  if (faceCount <= 0 || !faces) return;
  // A mesh mostly comes in one batch: its lists then have room for exactly its triangles, and
  // Init keeps them as they are instead of copying them.
  if (mesh->rawIndices.empty()) {
    mesh->rawIndices.reserve(3 * static_cast<size_t>(faceCount));
    mesh->rawFaceWords.reserve(2 * static_cast<size_t>(faceCount));
  }
  for (size_t f = 0; f < static_cast<size_t>(faceCount); ++f) {
    const uint32_t* face = faces + f * kWordsPerFace;
    // A face may only use vertices of its own batch; one that reaches beyond them is dropped
    // here, so that nothing later reads past the mesh's vertices.
    if (face[0] >= added || face[1] >= added || face[2] >= added) continue;
    for (size_t i = 0; i < 3; ++i) mesh->rawIndices.push_back(static_cast<uint32_t>(base + face[i]));
    mesh->rawFaceWords.push_back(face[3]);
    mesh->rawFaceWords.push_back(face[4]);
  }
}

void RaytraceImpl::EndMesh() { scene_.currentMesh.reset(); }

bool RaytraceImpl::IsCached(uint64_t rootInstanceId) const {
  return scene_.instanceCache.count(rootInstanceId) > 0;
}

void RaytraceImpl::InstanciateMesh(uint64_t rootInstanceId) {
  auto reference = std::make_shared<StaticMesh>();
  reference->isCachedReference = true;
  reference->rootInstanceIds.push_back(rootInstanceId);
  appendMesh(scene_, std::move(reference));
}

void RaytraceImpl::InstanciateMesh(int32_t meshIndex, const float objToWorld[16],
                                   uint64_t rootInstanceId) {
  // Billboards and cached references take no identified placements: the export pairs each
  // matrix of a mesh with the identifier at the same position.
  StaticMesh* mesh = placeableMesh(scene_, meshIndex);
  if (!mesh) return;
  mesh->objToWorld.push_back(matrixOf(objToWorld));
  mesh->rootInstanceIds.push_back(rootInstanceId);
}

int32_t RaytraceImpl::StartBillboard(const float objToWorld[16]) {
  auto billboard = std::make_shared<Billboard>();
  billboard->objToWorld.push_back(matrixOf(objToWorld));
  scene_.currentMesh = billboard;
  return appendMesh(scene_, std::move(billboard));
}

void RaytraceImpl::EndBillboard(const float origin[3], const float direction[3]) {
  auto* billboard = dynamic_cast<Billboard*>(scene_.currentMesh.get());
  if (!billboard) return;
  std::copy(origin, origin + 3, billboard->origin);
  // The billboard turns about the vertical only: keep the horizontal part, as a unit vector.
  float x = direction[0], y = direction[1];
  const float lengthSquared = x * x + y * y;
  if (lengthSquared > 0.0f) {
    const float length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
  }
  billboard->direction[0] = x;
  billboard->direction[1] = y;
  billboard->direction[2] = 0.0f;
  scene_.currentMesh.reset();
}

void RaytraceImpl::InstanciateBillboard(int32_t billboardIndex, const float objToWorld[16]) {
  Billboard* billboard = billboardAt(scene_, billboardIndex);
  if (billboard) billboard->objToWorld.push_back(matrixOf(objToWorld));
}

}  // namespace engine
