#include "tracer/testkit/TestScene.h"

#include <cmath>

namespace tracer_test {

OSPGeometry newQuad(const std::array<Vec3, 4>& corners, Vec3 normal) {
  OSPGeometry mesh = ospNewGeometry("mesh");
  std::vector<float> positions, normals;
  for (const Vec3& c : corners) {
    positions.insert(positions.end(), {c.x, c.y, c.z});
    normals.insert(normals.end(), {normal.x, normal.y, normal.z});
  }
  setCopiedArray(mesh, "vertex.position", OSP_VEC3F, positions, 4);
  setCopiedArray(mesh, "vertex.normal", OSP_VEC3F, normals, 4);
  setCopiedArray(mesh, "index", OSP_VEC3UI, std::vector<uint32_t>{0, 1, 2, 0, 2, 3}, 2);
  ospCommit(mesh);
  return mesh;
}

OSPGeometry newSphere(Vec3 centre, float radius, int segments) {
  const int rings = segments / 2;
  std::vector<float> positions;
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * float(r) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.f * 3.14159265f * float(s) / float(segments);
      positions.insert(positions.end(),
                       {centre.x + radius * std::sin(theta) * std::cos(phi),
                        centre.y + radius * std::cos(theta),
                        centre.z - radius * std::sin(theta) * std::sin(phi)});
    }
  }
  std::vector<uint32_t> indices;
  const auto at = [&](int r, int s) { return uint32_t(r * (segments + 1) + s); };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      indices.insert(indices.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  }
  OSPGeometry mesh = ospNewGeometry("mesh");
  setCopiedArray(mesh, "vertex.position", OSP_VEC3F, positions, positions.size() / 3);
  setCopiedArray(mesh, "index", OSP_VEC3UI, indices, indices.size() / 3);
  ospCommit(mesh);
  return mesh;
}

OSPMaterial newDiffuse(float r, float g, float b) {
  OSPMaterial material = ospNewMaterial("principled");
  ospSetVec3f(material, "baseColor", r, g, b);
  ospCommit(material);
  return material;
}

OSPInstance newInstance(OSPGeometry geometry, OSPMaterial material, const float* transform) {
  Handle model(ospNewGeometricModel(geometry));
  if (material) ospSetObject(model, "material", material);
  ospCommit(model);
  Handle group(ospNewGroup());
  ospSetObjectAsData(group, "geometry", OSP_GEOMETRIC_MODEL, model);
  ospCommit(group);
  OSPInstance instance = ospNewInstance(group);
  if (transform) ospSetParam(instance, "transform", OSP_AFFINE3F, transform);
  ospCommit(instance);
  return instance;
}

OSPWorld newWorld(const std::vector<OSPInstance>& instances, const std::vector<OSPLight>& lights) {
  OSPWorld world = ospNewWorld();
  if (!instances.empty()) setCopiedArray(world, "instance", OSP_INSTANCE, instances, instances.size());
  if (!lights.empty()) setCopiedArray(world, "light", OSP_LIGHT, lights, lights.size());
  ospCommit(world);
  return world;
}

OSPLight newHdri(const std::vector<float>& texels, int width, int height, OSPTextureFilter filter,
                bool visible) {
  Handle texture(ospNewTexture("texture2d"));
  ospSetUInt(texture, "format", OSP_TEXTURE_RGBA32F);
  ospSetUInt(texture, "filter", filter);
  setCopiedArray(texture, "data", OSP_VEC4F, texels, width, height);
  ospCommit(texture);
  OSPLight light = ospNewLight("hdri");
  ospSetObject(light, "map", texture);
  ospSetBool(light, "visible", visible);
  ospCommit(light);
  return light;
}

OSPLight newUniformHdri(float radiance) {
  return newHdri({radiance, radiance, radiance, 1.f, radiance, radiance, radiance, 1.f}, 2, 1,
                 OSP_TEXTURE_FILTER_LINEAR, true);
}

OSPCamera newPerspective(Vec3 position, Vec3 direction, Vec3 up, float fovy, float aspect) {
  OSPCamera camera = ospNewCamera("perspective");
  ospSetVec3f(camera, "position", position.x, position.y, position.z);
  ospSetVec3f(camera, "direction", direction.x, direction.y, direction.z);
  ospSetVec3f(camera, "up", up.x, up.y, up.z);
  ospSetFloat(camera, "fovy", fovy);
  ospSetFloat(camera, "aspect", aspect);
  ospCommit(camera);
  return camera;
}

OSPRenderer newRenderer(bool primaryOnly) {
  OSPRenderer renderer = ospNewRenderer("pathtracer");
  ospSetUInt(renderer, "pixelFilter", 0);
  ospSetBool(renderer, "primaryOnly", primaryOnly);
  ospCommit(renderer);
  return renderer;
}

FloorScene::FloorScene(float albedo, const std::vector<OSPLight>& lights, uint32_t channels,
                       const std::vector<OSPInstance>& others) {
  Handle mesh(newQuad({{{-1e3f, 0, -1e3f}, {-1e3f, 0, 1e3f}, {1e3f, 0, 1e3f}, {1e3f, 0, -1e3f}}},
                      {0, 1, 0}));
  Handle material(newDiffuse(albedo, albedo, albedo));
  Handle instance(newInstance(mesh, material));
  std::vector<OSPInstance> instances = others;
  instances.push_back(instance);
  world = Handle(newWorld(instances, lights));
  camera = Handle(newPerspective({0, kHeight, 0}, {0, -1, 0}, {0, 0, 1}, 60.f, 1.f));
  renderer = Handle(newRenderer());
  fb = Handle(ospNewFrameBuffer(kSize, kSize, OSP_FB_RGBA32F, channels));
}

float FloorScene::meanRed(OSPFrameBufferChannel channel) const {
  const float* c = map(channel);
  double sum = 0;
  for (int i = 0; i < kSize * kSize; ++i) sum += c[4 * i];
  return float(sum / (kSize * kSize));
}

OSPLight newDistantFromAbove(float irradiance, float angularDiameter) {
  OSPLight light = ospNewLight("distant");
  ospSetVec3f(light, "direction", 0, -1, 0);
  ospSetFloat(light, "intensity", irradiance);
  ospSetFloat(light, "angularDiameter", angularDiameter);
  ospCommit(light);
  return light;
}

void renderFrames(OSPFrameBuffer fb, OSPRenderer renderer, OSPCamera camera, OSPWorld world,
                  int frames) {
  for (int i = 0; i < frames; ++i) ospRenderFrameBlocking(fb, renderer, camera, world);
}

std::vector<float> renderRed(OSPWorld world, OSPCamera camera, int size, int frames) {
  Handle renderer(newRenderer());
  Handle fb(ospNewFrameBuffer(size, size, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
  renderFrames(fb, renderer, camera, world, frames);
  const auto* p = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  std::vector<float> red(size_t(size) * size);
  for (size_t i = 0; i < red.size(); ++i) red[i] = p[4 * i];
  ospUnmapFrameBuffer(p, fb);
  return red;
}

}  // namespace tracer_test
