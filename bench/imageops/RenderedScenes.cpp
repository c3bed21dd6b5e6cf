/*
 * Builds the three scenes the image benchmarks render. SceneBuilder gathers quads into one mesh
 * per exact RGB colour; `build` turns each mesh into a geometry with a diffuse material and an
 * instance, then puts the instances and the lights into a committed world. The Sun and Lamp
 * overloads make their lights first and pass them to the vector overload, which releases every
 * handle it was given or made once the world holds it. Each scene function fills one builder,
 * builds it with one light setup, and returns the world with its name and camera settings.
 */
#include "RenderedScenes.h"

#include "tracer/testkit/TestScene.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace imageops_bench {
namespace {

using tracer_test::setCopiedArray;

// Light for an open scene: `irradiance` becomes the distant light's intensity, `skyRadiance` the
// intensity of a uniform sky.
struct Sun {
    Vec3 direction;
    float irradiance, skyRadiance;
};

// A spherical light whose `watts` is set as its total power, not its radiance.
struct Lamp {
    Vec3 position;
    float radius, watts;
};

// Quads grouped by material, turned into one mesh and instance per material.
class SceneBuilder {
public:
    // The two triangles are corners 0-1-2 and 0-2-3, so the corners must go round the quad in
    // order. `base` is this mesh's vertex count before the insert, three floats per vertex: a
    // mesh's second quad gets base 4 and indices 4,5,6,4,6,7.
    void addQuad(const std::array<Vec3, 4>& corners, Vec3 normal, Vec3 colour) {
        Mesh& mesh = meshes_[{colour.x, colour.y, colour.z}];
        const auto base = uint32_t(mesh.positions.size() / 3);
        for (const Vec3& c : corners) {
            mesh.positions.insert(mesh.positions.end(), {c.x, c.y, c.z});
            mesh.normals.insert(mesh.normals.end(), {normal.x, normal.y, normal.z});
        }
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    // An axis-aligned box; `inward` turns it into a room, `top` false leaves
    // it open above.
    void addBox(Vec3 lo, Vec3 hi, Vec3 colour, bool inward = false, bool top = true) {
        // `s` flips every face normal, so an inward box's normals face its inside; the corners'
        // order stays the same either way.
        const float s = inward ? -1.f : 1.f;
        addQuad({{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}, {0, -s, 0}, colour);
        // With `top` false the face at hi.y is left out and light can come in from above.
        if (top)
            addQuad({{{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}}, {0, s, 0}, colour);
        addQuad({{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}}, {-s, 0, 0}, colour);
        addQuad({{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}}, {s, 0, 0}, colour);
        addQuad({{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}}, {0, 0, -s}, colour);
        addQuad({{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}, {0, 0, s}, colour);
    }

    // Makes one geometry, material and instance per colour, in the map's key order. The lights
    // passed in are released here, so the caller must not use those handles after this call.
    OSPWorld build(const std::vector<OSPLight>& lights) const {
        std::vector<OSPInstance> instances;
        for (const auto& [colour, mesh] : meshes_) {
            OSPGeometry geometry = ospNewGeometry("mesh");
            setCopiedArray(geometry, "vertex.position", OSP_VEC3F, mesh.positions, mesh.positions.size() / 3);
            setCopiedArray(geometry, "vertex.normal", OSP_VEC3F, mesh.normals, mesh.normals.size() / 3);
            setCopiedArray(geometry, "index", OSP_VEC3UI, mesh.indices, mesh.indices.size() / 3);
            ospCommit(geometry);
            OSPMaterial material = tracer_test::newDiffuse(colour[0], colour[1], colour[2]);
            instances.push_back(tracer_test::newInstance(geometry, material));
            for (OSPObject o : {OSPObject(geometry), OSPObject(material)}) ospRelease(o);
        }
        OSPWorld world = ospNewWorld();
        setCopiedArray(world, "instance", OSP_INSTANCE, instances, instances.size());
        setCopiedArray(world, "light", OSP_LIGHT, lights, lights.size());
        ospCommit(world);
        // The world's instance and light arrays were set before these releases.
        for (OSPInstance i : instances) ospRelease(i);
        for (OSPLight l : lights) ospRelease(l);
        return world;
    }

    OSPWorld build(const Sun& sun) const {
        OSPLight distant = ospNewLight("distant");
        ospSetVec3f(distant, "direction", sun.direction.x, sun.direction.y, sun.direction.z);
        ospSetFloat(distant, "intensity", sun.irradiance);
        ospSetFloat(distant, "angularDiameter", 0.53f);
        ospCommit(distant);
        OSPTexture skyMap = ospNewTexture("texture2d");
        ospSetUInt(skyMap, "format", OSP_TEXTURE_RGBA32F);
        // A 2 x 1 RGBA float texture whose two texels are equal, so the sky has one colour in
        // every direction.
        setCopiedArray(skyMap, "data", OSP_VEC4F, std::vector<float>{0.6f, 0.75f, 1.f, 1.f, 0.6f, 0.75f, 1.f, 1.f}, 2, 1);
        ospCommit(skyMap);
        OSPLight sky = ospNewLight("hdri");
        ospSetObject(sky, "map", skyMap);
        ospSetFloat(sky, "intensity", sun.skyRadiance);
        ospCommit(sky);
        // Released once the sky light holds it; the sky light itself is released inside the vector
        // overload.
        ospRelease(skyMap);
        return build(std::vector<OSPLight>{distant, sky});
    }

    OSPWorld build(const Lamp& lamp) const {
        OSPLight sphere = ospNewLight("sphere");
        ospSetVec3f(sphere, "position", lamp.position.x, lamp.position.y, lamp.position.z);
        ospSetFloat(sphere, "radius", lamp.radius);
        ospSetVec3f(sphere, "color", 1.f, 0.95f, 0.9f);
        ospSetUInt(sphere, "intensityQuantity", OSP_INTENSITY_QUANTITY_POWER);
        ospSetFloat(sphere, "intensity", lamp.watts);
        ospSetBool(sphere, "visible", false);
        ospCommit(sphere);
        return build(std::vector<OSPLight>{sphere});
    }

private:
    // Flat arrays: three floats per position and normal, three indices per triangle.
    struct Mesh {
        std::vector<float> positions, normals;
        std::vector<uint32_t> indices;
    };

    // Keyed by the exact float colour, so only quads with bit-identical colours share a mesh.
    std::map<std::array<float, 3>, Mesh> meshes_;
};

}  // namespace

RenderedScene skylitRoom() {
    SceneBuilder b;
    const Vec3 wall{0.8f, 0.78f, 0.72f}, floor{0.55f, 0.4f, 0.25f};
    // The walls and floor of a 4 x 3 x 4 room with no top; the ceiling below is made of separate
    // panels.
    b.addBox({-2.f, 0.f, -2.f}, {2.f, 3.f, 2.f}, wall, true, false);
    // The floor gets its own colour, drawn just above the room's.
    b.addQuad({{{-2.f, 0.001f, -2.f}, {-2.f, 0.001f, 2.f}, {2.f, 0.001f, 2.f}, {2.f, 0.001f, -2.f}}}, {0, 1, 0}, floor);
    // The ceiling: four panels around a skylight, the room's only opening.
    const float hole = 0.45f, ceiling = 3.f;
    const Vec3 down{0, -1, 0};
    // The first two panels cover the full width outside |z| < 0.45, and the next two fill |z| <
    // 0.45 outside |x| < 0.45. This leaves a 0.9 x 0.9 opening at the centre.
    b.addQuad({{{-2.f, ceiling, -2.f}, {2.f, ceiling, -2.f}, {2.f, ceiling, -hole}, {-2.f, ceiling, -hole}}}, down, wall);
    b.addQuad({{{-2.f, ceiling, hole}, {2.f, ceiling, hole}, {2.f, ceiling, 2.f}, {-2.f, ceiling, 2.f}}}, down, wall);
    b.addQuad({{{-2.f, ceiling, -hole}, {-hole, ceiling, -hole}, {-hole, ceiling, hole}, {-2.f, ceiling, hole}}}, down, wall);
    b.addQuad({{{hole, ceiling, -hole}, {2.f, ceiling, -hole}, {2.f, ceiling, hole}, {hole, ceiling, hole}}}, down, wall);
    b.addBox({-1.2f, 0.f, -1.3f}, {-0.2f, 0.9f, -0.5f}, {0.7f, 0.15f, 0.1f});
    b.addBox({0.5f, 0.f, -0.2f}, {1.1f, 1.6f, 0.4f}, {0.2f, 0.35f, 0.6f});
    return {"SkylitRoom", b.build(Sun{{0.25f, -1.f, 0.15f}, 4.f, 0.6f}), {1.7f, 1.4f, 1.8f}, {-0.8f, 0.7f, -1.2f}, 60.f};
}

RenderedScene texturedExterior() {
    SceneBuilder b;
    // A 16 x 16 checkerboard of unit tiles. (i + j) % 2 is -1 for odd negative sums, which is
    // still true, so the pattern still alternates: i = -1, j = 0 gives a light tile.
    for (int i = -8; i < 8; ++i)
        for (int j = -8; j < 8; ++j) {
            const Vec3 tile = (i + j) % 2 ? Vec3{0.7f, 0.68f, 0.6f} : Vec3{0.25f, 0.3f, 0.2f};
            const float x = float(i), z = float(j);
            b.addQuad({{{x, 0.f, z}, {x, 0.f, z + 1.f}, {x + 1.f, 0.f, z + 1.f}, {x + 1.f, 0.f, z}}}, {0, 1, 0}, tile);
        }
    b.addBox({-2.f, 0.f, -2.f}, {0.f, 1.5f, 0.f}, {0.8f, 0.8f, 0.8f});
    b.addBox({1.f, 0.f, -1.f}, {2.f, 3.f, 1.f}, {0.6f, 0.2f, 0.15f});
    b.addBox({-1.f, 0.f, 2.f}, {1.f, 0.7f, 3.f}, {0.2f, 0.3f, 0.7f});
    return {"TexturedExterior", b.build(Sun{{-0.5f, -1.f, -0.35f}, 3.f, 0.5f}), {7.f, 3.5f, 8.f}, {0.f, 0.6f, 0.f}, 60.f};
}

RenderedScene demoRoom() {
    // The client's sample room in metres, Y up: 6.1 x 4.9 m, 3.05 m high,
    // boxes 0.61 m wide and 0.61, 1.22 and 1.83 m tall, the red one twice.
    SceneBuilder b;
    // This room is closed on all six sides, so all of its light comes from the lamp inside it.
    b.addBox({-3.048f, 0.f, -2.438f}, {3.048f, 3.048f, 2.438f}, {0.8f, 0.8f, 0.75f}, true);
    // `half` makes every box 0.6096 wide; `row` is the z centre shared by three of the boxes.
    const float half = 0.3048f, row = -0.254f;
    auto box = [&](float x, float z, float height, Vec3 colour) {
        b.addBox({x - half, 0.f, z - half}, {x + half, height, z + half}, colour);
    };
    box(-1.524f, row, 0.6096f, {0.8f, 0.1f, 0.1f});
    box(-1.524f, 1.27f, 0.6096f, {0.8f, 0.1f, 0.1f});
    box(0.f, row, 1.2192f, {0.1f, 0.7f, 0.2f});
    box(1.524f, row, 1.8288f, {0.1f, 0.2f, 0.8f});
    // A point light, as bright as the lamp the application shows in the room.
    return {"DemoRoom", b.build(Lamp{{0.f, 2.794f, 0.f}, 0.f, 48.f}), {0.f, 1.524f, 2.286f}, {0.f, 0.762f, -1.524f}, 60.f};
}

}  // namespace imageops_bench
