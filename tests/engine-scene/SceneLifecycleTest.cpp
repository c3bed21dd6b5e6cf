#include <FreeImage.h>
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "TestImages.h"
#include "tracer/inspect.h"

namespace engine {

namespace {

using tracer::inspect::liveObjectCount;

class SceneLifecycle : public EngineTest {
 protected:
  TempFolder folder;

  // Something of every kind the exports make: textures, a relief map, emission, shared
  // geometry, a billboard, lights.
  void sendModel() {
    const std::string texture = folder.file("t.png");
    ASSERT_TRUE(WriteImage(texture, FIF_PNG, 2, 2, std::vector<Rgba>(4, {40, 80, 120, 255})));
    AppendMaterial(engine, {.reflection = 0.4f, .opacity = 0.5f, .texturePath = texture,
                            .reliefStrength = 1.0f, .luminance = 30.0f, .id = 1});
    AppendMaterial(engine, {.id = 2});
    const int32_t mesh = AppendTriangleMesh(engine, Translation(0, 0, 0), 10, 0);
    engine.InstanciateMesh(mesh, Translation(5, 0, 0).data(), 11);
    AppendTriangleMesh(engine, Translation(0, 0, 0), 20, 1);
    engine.StartBillboard(Translation(0, 0, 0).data());
    AppendFaces(engine, {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 1}}}, {{0, 1, 2, 1}});
    engine.EndBillboard(std::array<float, 3>{}.data(), std::array<float, 3>{1, 0, 0}.data());
    engine.AppendOmniLight(std::array<float, 3>{1, 1, 1}.data(), std::array<float, 3>{}.data());
    engine.AppendSpotLight(std::array<float, 3>{1, 1, 1}.data(), std::array<float, 3>{}.data(),
                           std::array<float, 3>{0, 0, -1}.data(), 0.2f, 0.3f);
  }

  void prepare() {
    engine.PrepareRendering(true);
    scene.UpdateMaterials(engine.lightFactors());
    scene.UpdateLights(engine.lightFactors(), 0.1f, 0.5f, engine.GetSunLightIntensity());
  }
};

TEST_F(SceneLifecycle, ReloadsDoNotAccumulateObjectsAndClearReleasesThemAll) {
  const int engineOnly = liveObjectCount();
  sendModel();
  prepare();
  const int prepared = liveObjectCount();
  EXPECT_GT(prepared, engineOnly);

  for (int reload = 0; reload < 2; ++reload) {
    scene.ClearModelData();
    sendModel();
    prepare();
    EXPECT_EQ(liveObjectCount(), prepared) << "reload " << reload;
  }

  scene.Clear();
  EXPECT_TRUE(scene.materialCache.empty());
  EXPECT_TRUE(scene.instanceCache.empty());
  EXPECT_EQ(scene.world.get(), nullptr);
  EXPECT_EQ(liveObjectCount(), engineOnly);
}

TEST_F(SceneLifecycle, ReloadKeepsCachesAndEngineObjectsButEmptiesTheModel) {
  sendModel();
  prepare();
  scene.ClearModelData();
  EXPECT_TRUE(scene.meshes.empty());
  EXPECT_EQ(scene.currentMesh, nullptr);
  EXPECT_TRUE(scene.materials.empty());
  EXPECT_TRUE(scene.lights.empty());
  EXPECT_TRUE(scene.ospMaterials.empty());
  EXPECT_TRUE(scene.ospInstances.empty());
  EXPECT_TRUE(scene.ospLights.empty());
  EXPECT_EQ(scene.world.get(), nullptr);
  EXPECT_EQ(scene.targets.renderer, engine.renderer());
  EXPECT_EQ(scene.targets.sunLight, engine.sunLight());
  EXPECT_EQ(scene.materialCache.size(), 2u);
  EXPECT_EQ(scene.instanceCache.size(), 3u);  // the billboard is never cached
}

}  // namespace

}  // namespace engine
