// Small scenes for the tracer's tests and benchmarks, built through the public API only.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "tracer/osp.h"

namespace tracer_test {

// Owns one API reference and releases it at scope end.
class Handle {
 public:
  Handle() = default;
  explicit Handle(OSPObject object) : object_(object) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Handle() { ospRelease(object_); }
  OSPObject get() const { return object_; }
  operator OSPObject() const { return object_; }  // NOLINT: used like a raw handle
  OSPObject release() {
    OSPObject o = object_;
    object_ = nullptr;
    return o;
  }

 private:
  OSPObject object_ = nullptr;
};

// Sets a parameter to a library-owned copy of the values, as the engine hands arrays over.
template <typename T>
void setCopiedArray(OSPObject object, const char* name, OSPDataType type, const std::vector<T>& v,
                    uint64_t numItems1, uint64_t numItems2 = 1) {
  OSPData shared = ospNewSharedData(v.data(), type, numItems1, 0, numItems2);
  OSPData owned = ospNewData(type, numItems1, numItems2);
  ospCopyData(shared, owned);
  ospRelease(shared);
  ospSetParam(object, name, OSP_DATA, &owned);
  ospRelease(owned);
}

struct Vec3 {
  float x, y, z;
};

// A quad of two triangles (0,1,2) and (0,2,3) with a normal per vertex.
OSPGeometry newQuad(const std::array<Vec3, 4>& corners, Vec3 normal);
// A closed, faceted UV sphere wound counter-clockwise seen from outside, without vertex normals.
OSPGeometry newSphere(Vec3 centre, float radius, int segments = 32);
OSPMaterial newDiffuse(float r, float g, float b);
// Model, group and instance around one geometry; transform is OSPRay's affine3f (12 floats)
// or null for the identity.
OSPInstance newInstance(OSPGeometry geometry, OSPMaterial material, const float* transform = nullptr);
OSPWorld newWorld(const std::vector<OSPInstance>& instances, const std::vector<OSPLight>& lights);
// An hdri light over a width x height map of RGBA float texels.
OSPLight newHdri(const std::vector<float>& texels, int width, int height, OSPTextureFilter filter,
                 bool visible);
// A visible hdri light whose map is a constant radiance.
OSPLight newUniformHdri(float radiance);
OSPCamera newPerspective(Vec3 position, Vec3 direction, Vec3 up, float fovy, float aspect);
OSPRenderer newRenderer(bool primaryOnly = false);

// A floor of albedo `albedo` in the plane y = 0, seen from kHeight straight above through a
// 60-degree view; it fills the view. `others` are placed in the world beside it.
struct FloorScene {
  static constexpr int kSize = 15;  // odd, so the centre pixel looks straight down
  static constexpr float kHeight = 2.f;

  FloorScene(float albedo, const std::vector<OSPLight>& lights, uint32_t channels,
             const std::vector<OSPInstance>& others = {});
  const float* map(OSPFrameBufferChannel channel) const {
    return static_cast<const float*>(ospMapFrameBuffer(fb, channel));
  }
  float meanRed(OSPFrameBufferChannel channel) const;
  Handle world, camera, renderer, fb;
};

OSPLight newDistantFromAbove(float irradiance, float angularDiameter);

// Renders frames synchronously.
void renderFrames(OSPFrameBuffer fb, OSPRenderer renderer, OSPCamera camera, OSPWorld world,
                  int frames);
// The red channel of the mean of `frames` path-traced frames of size x size pixels.
std::vector<float> renderRed(OSPWorld world, OSPCamera camera, int size, int frames);

}  // namespace tracer_test
