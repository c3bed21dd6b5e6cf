#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReadBack.h"
#include "SceneFixture.h"
#include "platform/SystemLog.h"

namespace engine {

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Pointwise;
using tracer::inspect::objectType;

using Affine = std::array<float, 12>;  // linear part column by column, then the translation

// Host inches, Z up -> metres, Y up: x stays x, z becomes y, y becomes -z.
constexpr float k = 0.0254f;

std::vector<OSPObject> WorldInstances(const Scene& scene) {
  return ObjectList(scene.world, "instance");
}

OSPObject GroupOf(OSPObject instance) { return ObjectParam(instance, "group"); }

OSPObject ModelOf(OSPObject instance) {
  const std::vector<OSPObject> models = ObjectList(GroupOf(instance), "geometry");
  EXPECT_EQ(models.size(), 1u);
  return models.empty() ? nullptr : models[0];
}

OSPObject GeometryOf(OSPObject instance) { return ObjectParam(ModelOf(instance), "geometry"); }

struct PlacementCase {
  const char* label;
  Matrix placement;
  Affine transform;
};

class InstanceTransform : public EngineTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(InstanceTransform, ConvertsInchesZUpToMetresYUp) {
  AppendTriangleMesh(engine, GetParam().placement, 1);
  engine.PrepareRendering(true);
  ASSERT_EQ(scene.ospInstances.size(), 1u);
  const Affine transform = ParamAs<Affine>(scene.ospInstances[0], "transform");
  EXPECT_THAT(transform, Pointwise(testing::FloatNear(1e-6f), GetParam().transform));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, InstanceTransform,
    testing::Values(
        PlacementCase{"x", Translation(100, 0, 0), {k, 0, 0, 0, 0, -k, 0, k, 0, 2.54f, 0, 0}},
        PlacementCase{"y", Translation(0, 100, 0), {k, 0, 0, 0, 0, -k, 0, k, 0, 0, 0, -2.54f}},
        PlacementCase{"z", Translation(0, 0, 100), {k, 0, 0, 0, 0, -k, 0, k, 0, 0, 2.54f, 0}},
        // A quarter turn about the host's Z, then moved: the conversion applies after the
        // placement (C x M), so the translation converts like a point.
        PlacementCase{"turned",
                      {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1},
                      {0, 0, -k, -k, 0, 0, 0, k, 0, 0.254f, 0.762f, -0.508f}}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.label; });

TEST_F(EngineTest, PlacementsOfOneMeshShareOneGeometryAndAreCachedInOrder) {
  const int32_t mesh = AppendTriangleMesh(engine, Translation(1, 0, 0), 100);
  engine.InstanciateMesh(mesh, Translation(2, 0, 0).data(), 200);
  engine.InstanciateMesh(mesh, Translation(3, 0, 0).data(), 300);
  engine.PrepareRendering(true);

  const std::vector<OSPObject> instances = WorldInstances(scene);
  ASSERT_EQ(instances.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ParamAs<Affine>(instances[i], "transform")[9], (i + 1) * k) << i;
    EXPECT_EQ(GroupOf(instances[i]), GroupOf(instances[0]));
    EXPECT_EQ(instances[i], scene.ospInstances[i].get());
  }
  ASSERT_EQ(scene.instanceCache.size(), 3u);
  EXPECT_EQ(scene.instanceCache.at(100).get(), instances[0]);
  EXPECT_EQ(scene.instanceCache.at(200).get(), instances[1]);
  EXPECT_EQ(scene.instanceCache.at(300).get(), instances[2]);
}

TEST_F(EngineTest, GeometryKeepsHostObjectCoordinatesAndFirstTexturePairs) {
  AppendMaterial(engine, {.id = 1});
  AppendMaterial(engine, {.id = 2});
  AppendMaterial(engine, {.id = 3});
  engine.StartMesh(Translation(0, 0, 0).data(), 1);
  AppendFaces(engine,
              {{{0, 0, 0}, {0, 0, 2}, {0.1f, 0.2f, 9, 9}},
               {{10, 0, 0}, {0, 0, 1}, {0.3f, 0.4f, 9, 9}},
               {{0, 10, 0}, {0, 0, 1}, {0.5f, 0.6f, 9, 9}},
               {{10, 10, 0}, {0, 0, 1}, {0.7f, 0.8f, 9, 9}}},
              {{0, 1, 2, 2}, {1, 3, 2, 0}});
  engine.EndMesh();
  engine.PrepareRendering(true);

  OSPObject instance = WorldInstances(scene).at(0);
  OSPObject geometry = GeometryOf(instance);
  EXPECT_EQ(objectType(geometry), "mesh");
  const auto positions = ArrayParam<Vec3>(geometry, "vertex.position");
  ASSERT_EQ(positions.size(), 4u);  // the spare position does not go over
  EXPECT_EQ(positions[3], (Vec3{10, 10, 0}));
  EXPECT_EQ(ArrayParam<Vec3>(geometry, "vertex.normal")[0], (Vec3{0, 0, 1}));
  using Vec2 = std::array<float, 2>;
  EXPECT_THAT(ArrayParam<Vec2>(geometry, "vertex.texcoord"),
              ElementsAre(Vec2{0.1f, 0.2f}, Vec2{0.3f, 0.4f}, Vec2{0.5f, 0.6f}, Vec2{0.7f, 0.8f}));
  EXPECT_FALSE(HasParam(geometry, "vertex.color"));
  using Vec3u = std::array<uint32_t, 3>;
  EXPECT_THAT(ArrayParam<Vec3u>(geometry, "index"), ElementsAre(Vec3u{0, 1, 2}, Vec3u{1, 3, 2}));
  // One material per triangle, in triangle order.
  EXPECT_THAT(ObjectList(ModelOf(instance), "material"),
              ElementsAre(scene.ospMaterials[2].get(), scene.ospMaterials[0].get()));
}

// The first preparation hands the model's lists over to the path tracer. Asked again without a
// reload (which clears the model and has it sent anew), the engine keeps the model it has,
// whole, and says so.
TEST_F(EngineTest, ASecondPreparationWithoutAReloadKeepsTheModel) {
  std::vector<std::string> logged;
  const auto previous = platform::setSystemLogSink([&](const std::string& line) { logged.push_back(line); });
  AppendTriangleMesh(engine, Translation(1, 0, 0), 10);
  engine.PrepareRendering(true);
  const OSPObject world = scene.world.get();
  engine.PrepareRendering(true);
  platform::setSystemLogSink(previous);

  EXPECT_EQ(scene.world.get(), world);
  ASSERT_EQ(scene.meshes.size(), 1u);
  EXPECT_EQ(scene.meshes[0]->triangleCount, 1);
  const std::vector<OSPObject> instances = WorldInstances(scene);
  ASSERT_EQ(instances.size(), 1u);
  using Vec3u = std::array<uint32_t, 3>;
  EXPECT_EQ(ArrayParam<Vec3u>(GeometryOf(instances[0]), "index").size(), 1u);
  EXPECT_THAT(logged, ElementsAre("Ignored a second preparation of the model: only a reload prepares it again."));
}

// A mesh in one material throughout hands over that material alone, which the model applies
// to every triangle; any change of material gives every triangle its own entry again.
struct MaterialListCase {
  const char* label;
  std::array<uint32_t, 3> triangleMaterials;
  std::vector<size_t> expected;  // positions in the exported material list
};

class MaterialList : public EngineTest, public testing::WithParamInterface<MaterialListCase> {};

TEST_P(MaterialList, IsOneMaterialOrOnePerTriangle) {
  AppendMaterial(engine, {.id = 1});
  AppendMaterial(engine, {.id = 2});
  const std::array<uint32_t, 3>& m = GetParam().triangleMaterials;
  engine.StartMesh(Translation(0, 0, 0).data(), 1);
  AppendFaces(engine, {{{0, 0, 0}}, {{10, 0, 0}}, {{0, 10, 0}}, {{10, 10, 0}}},
              {{0, 1, 2, m[0]}, {1, 3, 2, m[1]}, {0, 3, 2, m[2]}});
  engine.EndMesh();
  engine.PrepareRendering(true);

  std::vector<OSPObject> expected;
  for (size_t index : GetParam().expected) expected.push_back(scene.ospMaterials.at(index).get());
  EXPECT_THAT(ObjectList(ModelOf(WorldInstances(scene).at(0)), "material"), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, MaterialList,
    testing::Values(MaterialListCase{"oneThroughout", {1, 1, 1}, {1}},
                    MaterialListCase{"changeAtTheLast", {0, 0, 1}, {0, 0, 1}},
                    MaterialListCase{"changeAtTheSecond", {1, 0, 0}, {1, 0, 0}},
                    MaterialListCase{"backToTheFirst", {0, 1, 0}, {0, 1, 0}}),
    [](const testing::TestParamInfo<MaterialListCase>& param) { return param.param.label; });

TEST_F(EngineTest, TriangleNamingAMissingMaterialGetsANeutralOne) {
  AppendMaterial(engine, {.id = 1});
  AppendTriangleMesh(engine, Translation(0, 0, 0), 1, 0);
  AppendTriangleMesh(engine, Translation(0, 0, 0), 2, 7);  // only material 0 exists
  engine.PrepareRendering(true);
  const std::vector<OSPObject> instances = WorldInstances(scene);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_THAT(ObjectList(ModelOf(instances[0]), "material"), ElementsAre(scene.ospMaterials[0].get()));
  const std::vector<OSPObject> stand_in = ObjectList(ModelOf(instances[1]), "material");
  ASSERT_EQ(stand_in.size(), 1u);
  EXPECT_NE(stand_in[0], nullptr);
  EXPECT_NE(stand_in[0], scene.ospMaterials[0].get());
  EXPECT_EQ(objectType(stand_in[0]), "principled");
}

TEST_F(EngineTest, ReloadReusesCachedPlacementsAndForgetsOmittedOnes) {
  AppendTriangleMesh(engine, Translation(1, 0, 0), 10);
  AppendTriangleMesh(engine, Translation(2, 0, 0), 20);
  engine.PrepareRendering(true);
  OSPObject kept = scene.instanceCache.at(10).get();

  scene.ClearModelData();
  EXPECT_TRUE(engine.IsCached(10));
  EXPECT_TRUE(engine.IsCached(20));
  engine.InstanciateMesh(uint64_t{10});
  engine.InstanciateMesh(uint64_t{55});  // never exported: places nothing
  AppendTriangleMesh(engine, Translation(3, 0, 0), 30);
  engine.PrepareRendering(true);

  const std::vector<OSPObject> instances = WorldInstances(scene);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0], kept);
  EXPECT_FLOAT_EQ(ParamAs<Affine>(kept, "transform")[9], k);  // transform of the first export
  EXPECT_TRUE(engine.IsCached(10));
  EXPECT_FALSE(engine.IsCached(20));
  EXPECT_TRUE(engine.IsCached(30));
  EXPECT_FALSE(engine.IsCached(55));
}

TEST_F(EngineTest, LaterPlacementUnderAKnownIdentifierReplacesTheCachedInstance) {
  const int32_t mesh = AppendTriangleMesh(engine, Translation(1, 0, 0), 10);
  engine.InstanciateMesh(mesh, Translation(2, 0, 0).data(), 10);
  engine.PrepareRendering(true);
  ASSERT_EQ(scene.ospInstances.size(), 2u);
  EXPECT_EQ(scene.instanceCache.at(10).get(), scene.ospInstances[1].get());
}

TEST_F(EngineTest, BillboardPlacementsReachTheWorldButNotTheCache) {
  engine.StartBillboard(Translation(1, 0, 0).data());
  AppendFaces(engine, {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 1}}}, {{0, 1, 2, 0}});
  const float origin[3] = {0, 0, 0}, facing[3] = {1, 0, 0};
  engine.EndBillboard(origin, facing);
  engine.InstanciateBillboard(0, Translation(2, 0, 0).data());
  engine.PrepareRendering(true);
  EXPECT_EQ(WorldInstances(scene).size(), 2u);
  EXPECT_TRUE(scene.instanceCache.empty());
}

TEST_F(EngineTest, MeshWithoutTrianglesAddsNothingAndTheWorldKeepsTheEngineLights) {
  engine.StartBillboard(Translation(0, 0, 0).data());  // no faces
  engine.EndMesh();
  engine.PrepareRendering(true);
  EXPECT_TRUE(scene.ospInstances.empty());
  EXPECT_FALSE(HasParam(scene.world, "instance"));
  // The empty world still carries the engine's environment and sun lights.
  EXPECT_THAT(ObjectList(scene.world, "light"),
              ElementsAre(engine.environmentLight(), engine.sunLight()));
}

}  // namespace

}  // namespace engine
