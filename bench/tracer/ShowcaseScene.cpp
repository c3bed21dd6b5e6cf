/*
 * Builds the showcase's tracer objects. Free helpers generate sphere and rectangle meshes and
 * checker and ripple texel arrays in memory. ObjectMaker turns these into data arrays, textures,
 * mesh instances, materials and an hdri sky light, and records every handle it creates in the
 * scene's owned_ list. The constructor sets up the materials, places nine instances and four
 * lights, then commits the world, camera and renderer that the class exposes. The destructor
 * releases owned_ in reverse order of creation.
 */
#include "ShowcaseScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tracer/testkit/TestScene.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Mesh {
  std::vector<float> positions, texcoords;
  std::vector<uint32_t> indices;
};

// Lays out a (rings+1) × (segments+1) vertex grid. The seam column and each pole row are repeated
// so texcoords can run 0..1 without shared vertices. theta runs from the top pole (cy + r) down to
// the bottom. With 96 segments there are 48 rings, 49 × 97 = 4753 vertices and 48 × 96 × 2 = 9216
// triangles.
Mesh sphere(float cx, float cy, float cz, float r, int segments) {
  Mesh m;
  const int rings = segments / 2;
  for (int i = 0; i <= rings; ++i) {
    const float theta = kPi * float(i) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.f * kPi * float(s) / float(segments);
      m.positions.insert(m.positions.end(),
                         {cx + r * std::sin(theta) * std::cos(phi), cy + r * std::cos(theta),
                          cz - r * std::sin(theta) * std::sin(phi)});
      // v is 1 at the top ring and 0 at the bottom ring.
      m.texcoords.insert(m.texcoords.end(), {float(s) / float(segments), 1.f - float(i) / float(rings)});
    }
  }
  for (int i = 0; i < rings; ++i) {
    for (int s = 0; s < segments; ++s) {
      // a is vertex (ring i, column s) and b is the same column one ring down. Each grid cell
      // becomes two triangles.
      const uint32_t a = uint32_t(i * (segments + 1) + s), b = a + uint32_t(segments + 1);
      m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  }
  return m;
}

// A rectangle through `corner` spanned by u and v, texture coordinates 0..repeat.
Mesh rectangle(const float corner[3], const float u[3], const float v[3], float repeat) {
  Mesh m;
  // Vertices come in the order corner, corner+u, corner+v, corner+u+v, which is why indices 0,1,3
  // and 0,3,2 split the quad along its diagonal.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 3; ++k) m.positions.push_back(corner[k] + u[k] * float(i) + v[k] * float(j));
      m.texcoords.insert(m.texcoords.end(), {repeat * float(i), repeat * float(j)});
    }
  m.indices = {0, 1, 3, 0, 3, 2};
  return m;
}

// Produces n × n RGBA8 texels: a where x+y is odd, b where it is even, so texel (0,0) is b.
std::vector<uint8_t> checker(int n, const uint8_t a[3], const uint8_t b[3]) {
  std::vector<uint8_t> texels;
  texels.reserve(std::size_t(n) * std::size_t(n) * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint8_t* c = (x + y) % 2 ? a : b;
      texels.insert(texels.end(), {c[0], c[1], c[2], 255});
    }
  return texels;
}

// Ripples as tangent-space slopes around mid-grey, the way relief maps are stored.
std::vector<uint8_t> ripples(int n) {
  std::vector<uint8_t> texels;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Gives 8 periods across x and 4 across y. Because the slopes peak at 0.5, red and green
      // stay within about 64..191, and blue at 255 keeps the z component full.
      const float sx = 0.5f * std::sin(2.f * kPi * 8.f * float(x) / float(n));
      const float sy = 0.5f * std::sin(2.f * kPi * 4.f * float(y) / float(n));
      texels.insert(texels.end(), {uint8_t(128 + 127 * sx), uint8_t(128 + 127 * sy), 255, 255});
    }
  return texels;
}

// Makes the scene's objects and keeps every one of them in the list, to be released with the scene.
class ObjectMaker {
 public:
  // Holds a reference to the scene's list, so an ObjectMaker must not outlive the scene being
  // built.
  explicit ObjectMaker(std::vector<OSPObject>& list) : owned_(list) {}

  template <typename T>
  T keep(T object) {
    owned_.push_back(object);
    return object;
  }

  // Wraps the caller's memory as shared data, copies it into a tracer-owned array and drops the
  // wrapper. The result no longer depends on the source buffer, which is often a temporary Mesh or
  // local vector. n2 is the second dimension, used for texture images.
  OSPData copied(const void* data, OSPDataType type, uint64_t n1, uint64_t n2 = 1) {
    OSPData shared = ospNewSharedData(data, type, n1, 0, n2);
    OSPData copy = ospNewData(type, n1, n2);
    ospCopyData(shared, copy);
    ospRelease(shared);
    return keep(copy);
  }

  OSPTexture texture(const std::vector<uint8_t>& rgba, int w, int h, OSPTextureFormat format,
                     OSPTextureFilter filter = OSP_TEXTURE_FILTER_LINEAR) {
    OSPTexture t = keep(ospNewTexture("texture2d"));
    ospSetUInt(t, "format", format);
    ospSetUInt(t, "filter", filter);
    ospSetObject(t, "data", copied(rgba.data(), OSP_VEC4UC, uint64_t(w), uint64_t(h)));
    ospCommit(t);
    return t;
  }

  // Counts come from the float and index arrays: 3 floats per position, 2 per texcoord and 3
  // indices per triangle.
  OSPInstance place(const Mesh& m, OSPMaterial material) {
    OSPGeometry g = keep(ospNewGeometry("mesh"));
    ospSetObject(g, "vertex.position", copied(m.positions.data(), OSP_VEC3F, m.positions.size() / 3));
    ospSetObject(g, "vertex.texcoord", copied(m.texcoords.data(), OSP_VEC2F, m.texcoords.size() / 2));
    ospSetObject(g, "index", copied(m.indices.data(), OSP_VEC3UI, m.indices.size() / 3));
    ospCommit(g);
    return keep(tracer_test::newInstance(g, material));
  }

  // Left uncommitted so callers can set further parameters before ospCommit.
  OSPMaterial principled(float r, float g, float b) {
    OSPMaterial m = keep(ospNewMaterial("principled"));
    ospSetVec3f(m, "baseColor", r, g, b);
    return m;
  }

  // A sky panorama: blue overhead fading to a pale horizon, dim ground below.
  OSPLight sky() {
    const int w = 64, h = 32;
    std::vector<float> texels;
    for (int y = 0; y < h; ++y) {
      // Row-centre elevation runs from about −π/2 to +π/2, and rows below zero get the flat ground
      // colour. Row 16 has t ≈ 0.049 (near-white, about 0.87, 0.93, 1), while row 31 has t ≈ 0.999
      // (about 0.3, 0.5, 1).
      const float elevation = kPi * ((float(y) + 0.5f) / float(h) - 0.5f);
      const float t = std::max(0.f, std::sin(elevation));
      for (int x = 0; x < w; ++x) {
        if (elevation < 0.f) texels.insert(texels.end(), {0.15f, 0.13f, 0.1f, 1.f});
        else texels.insert(texels.end(), {0.9f - 0.6f * t, 0.95f - 0.45f * t, 1.f, 1.f});
      }
    }
    OSPTexture map = keep(ospNewTexture("texture2d"));
    ospSetUInt(map, "format", OSP_TEXTURE_RGBA32F);
    ospSetObject(map, "data", copied(texels.data(), OSP_VEC4F, w, h));
    ospCommit(map);
    OSPLight light = keep(ospNewLight("hdri"));
    ospSetObject(light, "map", map);
    ospSetVec3f(light, "up", 0, 1, 0);
    ospSetVec3f(light, "direction", 0, 0, 1);
    ospSetFloat(light, "intensity", 0.6f);
    ospCommit(light);
    return light;
  }

 private:
  std::vector<OSPObject>& owned_;
};

}  // namespace

ShowcaseScene::ShowcaseScene(int width, int height) {
  ObjectMaker o(owned_);
  const uint8_t light[3] = {200, 200, 200}, dark[3] = {60, 60, 70};
  OSPMaterial floor = o.principled(1, 1, 1);
  // The floor's texcoords run 0..12 with two texels per repeat. Along x, 24 units of floor get
  // 1-unit squares; along z, 20 units get squares about 0.83 units deep.
  ospSetObject(floor, "map_baseColor", o.texture(checker(2, light, dark), 2, 2, OSP_TEXTURE_SRGBA, OSP_TEXTURE_FILTER_NEAREST));
  ospCommit(floor);
  OSPMaterial diffuse = o.principled(0.8f, 0.15f, 0.1f);
  ospCommit(diffuse);
  OSPMaterial glossy = o.principled(0.1f, 0.25f, 0.8f);
  ospSetFloat(glossy, "ior", 1.5f);
  ospSetFloat(glossy, "roughness", 0.25f);
  ospCommit(glossy);
  OSPMaterial metal = o.principled(1.f, 0.78f, 0.34f);
  ospSetFloat(metal, "metallic", 1.f);
  ospSetFloat(metal, "roughness", 0.15f);
  ospCommit(metal);
  OSPMaterial glass = o.principled(1, 1, 1);
  ospSetFloat(glass, "transmission", 1.f);
  ospSetFloat(glass, "ior", 1.5f);
  ospSetVec3f(glass, "transmissionColor", 0.85f, 1.f, 0.9f);
  ospCommit(glass);
  const uint8_t yellow[3] = {230, 200, 40}, green[3] = {30, 120, 50};
  OSPMaterial textured = o.principled(1, 1, 1);
  ospSetObject(textured, "map_baseColor", o.texture(checker(8, yellow, green), 8, 8, OSP_TEXTURE_SRGBA, OSP_TEXTURE_FILTER_NEAREST));
  ospSetFloat(textured, "coat", 1.f);
  ospSetFloat(textured, "ior", 1.5f);
  ospCommit(textured);
  OSPMaterial relief = o.principled(0.7f, 0.7f, 0.75f);
  ospSetObject(relief, "map_normal", o.texture(ripples(128), 128, 128, OSP_TEXTURE_RGBA8));
  ospSetFloat(relief, "normal", 1.f);
  ospSetFloat(relief, "ior", 1.5f);
  ospSetFloat(relief, "roughness", 0.3f);
  ospCommit(relief);
  OSPMaterial emissive = o.principled(0.1f, 0.1f, 0.1f);
  ospSetVec3f(emissive, "emissiveColor", 1.f, 0.45f, 0.1f);
  ospSetFloat(emissive, "intensity", 4.f);
  ospCommit(emissive);
  // Unlike the others, the panel uses the "luminous" material with its own color and intensity
  // parameters.
  OSPMaterial panel = o.keep(ospNewMaterial("luminous"));
  ospSetVec3f(panel, "color", 0.3f, 0.6f, 1.f);
  ospSetFloat(panel, "intensity", 3.f);
  ospCommit(panel);

  // The floor lies at y = 0 and spans x −12..12 and z 8..−12.
  const float corner[3] = {-12, 0, 8}, along[3] = {24, 0, 0}, back[3] = {0, 0, -20};
  const float panelCorner[3] = {4.5f, 0.2f, -5.f}, panelU[3] = {2.5f, 0, 0}, panelV[3] = {0, 2.5f, 0};
  // Each sphere's centre height equals its radius, so it rests on the floor at y = 0.
  std::vector<OSPInstance> instances = {
      o.place(rectangle(corner, along, back, 12.f), floor),
      o.place(sphere(-4.5f, 1, 0, 1, 96), diffuse),
      o.place(sphere(-2.2f, 1, -1.5f, 1, 96), glossy),
      o.place(sphere(0.f, 1, 0.2f, 1, 96), glass),
      o.place(sphere(2.2f, 1, -1.5f, 1, 96), metal),
      o.place(sphere(4.5f, 1, 0, 1, 96), textured),
      o.place(sphere(-1.2f, 0.6f, 2.4f, 0.6f, 64), emissive),
      o.place(sphere(1.6f, 0.7f, 2.2f, 0.7f, 96), relief),
      o.place(rectangle(panelCorner, panelU, panelV, 1.f), panel),
  };

  OSPLight sun = o.keep(ospNewLight("distant"));
  ospSetVec3f(sun, "direction", -0.5f, -0.7f, -0.5f);
  ospSetVec3f(sun, "color", 1.f, 0.95f, 0.85f);
  ospSetFloat(sun, "intensity", 1.8f);
  ospSetFloat(sun, "angularDiameter", 0.53f);
  ospCommit(sun);
  OSPLight bulb = o.keep(ospNewLight("sphere"));
  ospSetVec3f(bulb, "position", -3.5f, 3.f, 2.5f);
  ospSetFloat(bulb, "radius", 0.2f);
  ospSetVec3f(bulb, "color", 1.f, 0.8f, 0.5f);
  // Sets the intensity to be read as power, the same as for the spot below.
  ospSetUInt(bulb, "intensityQuantity", OSP_INTENSITY_QUANTITY_POWER);
  ospSetFloat(bulb, "intensity", 150.f);
  ospCommit(bulb);
  OSPLight spot = o.keep(ospNewLight("spot"));
  ospSetVec3f(spot, "position", 2.2f, 6.f, -1.5f);
  ospSetVec3f(spot, "direction", 0, -1, 0);
  ospSetFloat(spot, "openingAngle", 40.f);
  ospSetFloat(spot, "penumbraAngle", 8.f);
  ospSetVec3f(spot, "color", 0.6f, 0.8f, 1.f);
  ospSetUInt(spot, "intensityQuantity", OSP_INTENSITY_QUANTITY_POWER);
  ospSetFloat(spot, "intensity", 200.f);
  ospCommit(spot);
  // sky() runs here, so its texture and light are created after the sun, bulb and spot.
  std::vector<OSPLight> lights = {o.sky(), sun, bulb, spot};

  world = o.keep(ospNewWorld());
  // The handles are copied into tracer-owned arrays, so the local vectors may go once the
  // constructor ends.
  ospSetObject(world, "instance", o.copied(instances.data(), OSP_INSTANCE, instances.size()));
  ospSetObject(world, "light", o.copied(lights.data(), OSP_LIGHT, lights.size()));
  ospCommit(world);
  camera = o.keep(ospNewCamera("perspective"));
  ospSetVec3f(camera, "position", 0, 3.2f, 9.5f);
  ospSetVec3f(camera, "direction", 0, -0.28f, -1);
  ospSetVec3f(camera, "up", 0, 1, 0);
  ospSetFloat(camera, "fovy", 45.f);
  // The aspect comes from the constructor's size, so frame buffers should use the same width and
  // height, as ShowcaseRender does.
  ospSetFloat(camera, "aspect", float(width) / float(height));
  ospCommit(camera);
  renderer = o.keep(ospNewRenderer("pathtracer"));
  ospSetInt(renderer, "lightSamples", 4);
  ospSetInt(renderer, "maxPathLength", 12);
  ospCommit(renderer);
}

ShowcaseScene::~ShowcaseScene() {
  // Reverse order releases each object before those created earlier: the renderer, camera and
  // world first, and the meshes' data arrays last.
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) ospRelease(*it);
}
