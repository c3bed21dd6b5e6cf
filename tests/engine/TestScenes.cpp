#include "TestScenes.h"

namespace engine {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Vertex: position, normal, two uv pairs.
struct Vertex {
  float p[3];
  float n[3];
  float uv[4];
};

void AppendMesh(RaytraceImpl& engine, uint64_t id, const std::vector<Vertex>& vertices,
                const std::vector<uint32_t>& faces) {
  engine.StartMesh(kIdentity, id);
  engine.AppendFaces(static_cast<int32_t>(vertices.size()),
                     reinterpret_cast<const float*>(vertices.data()),
                     static_cast<int32_t>(faces.size() / 5), faces.data());
  engine.EndMesh();
}

}  // namespace

void PrepareWithoutSky(RaytraceImpl& engine) { engine.PrepareRendering(true); }

void QueueCameraAlongX(RaytraceImpl& engine, float fov) {
  const float position[3] = {0, 0, 0}, direction[3] = {1, 0, 0}, up[3] = {0, 0, 1};
  const float target[3] = {100, 0, 0};
  engine.SetCamera(position, direction, up, fov, target, false, 0, 1);
}

void BuildFloorScene(RaytraceImpl& engine) {
  const float white[3] = {1, 1, 1};
  engine.AppendMaterial(-1, "glow", white, white, white, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 500,
                        false, "", 7);
  const float far = 1e5f;
  const std::vector<Vertex> floor = {{{0, -far, -100}, {0, 0, 1}, {}},
                                     {{far, -far, -100}, {0, 0, 1}, {}},
                                     {{far, far, -100}, {0, 0, 1}, {}},
                                     {{0, far, -100}, {0, 0, 1}, {}}};
  AppendMesh(engine, 1, floor, {0, 1, 2, 0, 0, 0, 2, 3, 0, 0});
}

void BuildNegativeXTriangle(RaytraceImpl& engine) {
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  engine.AppendMaterial(-1, "grey", grey, grey, grey, 1, 0, 0, 0, 0, 0, 1, false, "", 0, 0, false,
                        "", 9);
  AppendMesh(
      engine, 2,
      {{{-10, 1, 2}, {0, 0, 1}, {}}, {{-30, 5, 2}, {0, 0, 1}, {}}, {{-20, 3, 8}, {0, 0, 1}, {}}},
      {0, 1, 2, 0, 0});
}

}  // namespace engine
