#include "MemoryParts.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <vector>

namespace {

template <class T>
size_t Allocated(const std::vector<T>& items) {
  return items.capacity() * sizeof(T);
}

std::atomic<int64_t> g_embreeBytes{0};

bool CountEmbreeBytes(void*, ssize_t bytes, bool) {
  g_embreeBytes += bytes;
  return true;
}

// One BVH per mesh in a device of its own, built as the tracer builds its groups (default
// scene flags and quality, vertex and index buffers shared), counted by Embree's monitor.
size_t EmbreeBytes(const std::vector<std::shared_ptr<engine::Mesh>>& meshes) {
  RTCDevice device = rtcNewDevice(nullptr);
  rtcSetDeviceMemoryMonitorFunction(device, CountEmbreeBytes, nullptr);
  const int64_t before = g_embreeBytes;
  std::vector<RTCScene> scenes;
  for (const std::shared_ptr<engine::Mesh>& mesh : meshes) {
    if (mesh->triangleCount == 0 || mesh->isCachedReference) continue;
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh->positions.data(), 0,
                               3 * sizeof(float), static_cast<size_t>(mesh->vertexCount));
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh->indices.data(), 0,
                               3 * sizeof(uint32_t), static_cast<size_t>(mesh->triangleCount));
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    scenes.push_back(scene);
  }
  const auto bytes = static_cast<size_t>(g_embreeBytes - before);
  for (RTCScene scene : scenes) rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  return bytes;
}

}  // namespace

MemoryParts MeasureParts(engine::Scene& scene) {
  MemoryParts parts;
  for (const std::shared_ptr<engine::Mesh>& mesh : scene.meshes) {
    parts.engineCopy += Allocated(mesh->positions) + Allocated(mesh->normals) + Allocated(mesh->uvs) +
                        Allocated(mesh->lmUvs) + Allocated(mesh->vertexColors) + Allocated(mesh->indices) +
                        Allocated(mesh->faceWords);
    if (mesh->triangleCount == 0 || mesh->isCachedReference) continue;
    const auto vertices = static_cast<size_t>(mesh->vertexCount);
    parts.tracerCopy += (vertices + 1) * 12 + vertices * 12 + static_cast<size_t>(mesh->triangleCount) * 12;
    if (!mesh->uvs.empty()) parts.tracerCopy += vertices * 8;
    if (!mesh->vertexColors.empty()) parts.tracerCopy += vertices * 16;
  }
  parts.embreeBvh = EmbreeBytes(scene.meshes);
  return parts;
}
