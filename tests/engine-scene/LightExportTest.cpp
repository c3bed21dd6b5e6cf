#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReadBack.h"
#include "SceneFixture.h"

namespace engine {

namespace {

using testing::ElementsAre;
using tracer::inspect::committedParam;
using tracer::inspect::objectType;

constexpr float kTolerance = 1e-5f;

class LightExport : public EngineTest {
 protected:
  void addPoint(Vec3 colour, Vec3 position) { engine.AppendOmniLight(colour.data(), position.data()); }
  void addSpot(Vec3 colour, Vec3 position, Vec3 direction, float inner, float outer) {
    engine.AppendSpotLight(colour.data(), position.data(), direction.data(), inner, outer);
  }
  static bool visible(OSPObject light) {
    const auto param = committedParam(light, "visible");
    EXPECT_TRUE(param.has_value());
    return param && param->as<uint8_t>() != 0;
  }
};

TEST_F(LightExport, EngineLightsComeFirstThenPointAndSpotLightsInOrder) {
  addPoint({1, 1, 1}, {0, 0, 0});
  engine.AppendDirectionalLight(Vec3{1, 1, 1}.data(), Vec3{0, 0, -1}.data());
  addSpot({1, 1, 1}, {0, 0, 0}, {0, 0, -1}, 0.2f, 0.3f);
  engine.PrepareRendering(true);

  ASSERT_EQ(scene.ospLights.size(), 4u);
  EXPECT_EQ(scene.ospLights[0].get(), engine.environmentLight());
  EXPECT_EQ(scene.ospLights[1].get(), engine.sunLight());
  EXPECT_EQ(objectType(scene.ospLights[2]), "sphere");
  EXPECT_EQ(objectType(scene.ospLights[3]), "spot");
  EXPECT_EQ(scene.lights[1].ospLight.get(), nullptr);  // the directional light gets none
  std::vector<OSPObject> expected;
  for (const OspRef& light : scene.ospLights) expected.push_back(light.get());
  EXPECT_EQ(ObjectList(scene.world, "light"), expected);
}

TEST_F(LightExport, PointLightBeforeAndAfterTheUserSettings) {
  addPoint({1, 1, 1}, {10, 20, 30});
  engine.PrepareRendering(true);
  OSPObject sphere = scene.ospLights[2];
  EXPECT_THAT(Vec3Param(sphere, "position"), Vec3Near(Vec3{0.254f, 0.762f, -0.508f}, kTolerance));
  EXPECT_THAT(Vec3Param(sphere, "color"), Vec3Near(Vec3{1, 1, 1}, 0.0f));
  EXPECT_FLOAT_EQ(FloatParam(sphere, "intensity"), 5.0f);
  EXPECT_EQ(ParamAs<uint32_t>(sphere, "intensityQuantity"), uint32_t{OSP_INTENSITY_QUANTITY_POWER});
  EXPECT_FALSE(visible(sphere));
  EXPECT_FALSE(HasParam(sphere, "radius"));

  scene.UpdateLights(LightFactors{10, 1000, 10, 10}, 0.05f, 0.53f, engine.GetSunLightIntensity());
  EXPECT_FLOAT_EQ(FloatParam(sphere, "intensity"), 50.0f);
  EXPECT_FLOAT_EQ(FloatParam(sphere, "radius"), 0.05f);
}

TEST_F(LightExport, ColourIsNormalisedAndItsLargestPartBecomesTheIntensity) {
  struct Case {
    Vec3 colour, exported;
    float intensity, afterArtificial2;
  };
  const Case cases[] = {
      {{0.5f, 0.25f, 0}, {1, 0.5f, 0}, 2.5f, 5.0f},
      {{0, 0, 4}, {0, 0, 1}, 20.0f, 40.0f},
      // Black emits nothing; it must not turn into NaN by the normalisation.
      {{0, 0, 0}, {1, 1, 1}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) addPoint(c.colour, {0, 0, 0});
  engine.PrepareRendering(true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    OSPObject light = scene.ospLights[2 + i];
    EXPECT_THAT(Vec3Param(light, "color"), Vec3Near(cases[i].exported, kTolerance));
    EXPECT_FLOAT_EQ(FloatParam(light, "intensity"), cases[i].intensity);
  }
  scene.UpdateLights(LightFactors{10, 1000, 2, 10}, 0, 0, engine.GetSunLightIntensity());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FLOAT_EQ(FloatParam(scene.ospLights[2 + i], "intensity"), cases[i].afterArtificial2) << i;
}

TEST_F(LightExport, SpotLightConvertsDirectionAndConeAngles) {
  addSpot({2, 2, 1}, {0, 0, 100}, {0, 1, -2}, 0.2f, 0.3f);
  engine.PrepareRendering(true);
  OSPObject spot = scene.ospLights[2];
  EXPECT_THAT(Vec3Param(spot, "position"), Vec3Near(Vec3{0, 2.54f, 0}, kTolerance));
  EXPECT_THAT(Vec3Param(spot, "direction"), Vec3Near(Vec3{0, -2, -1}, 0.0f));  // not normalised
  EXPECT_THAT(Vec3Param(spot, "color"), Vec3Near(Vec3{1, 1, 0.5f}, kTolerance));
  EXPECT_FLOAT_EQ(FloatParam(spot, "intensity"), 10.0f);
  EXPECT_NEAR(FloatParam(spot, "openingAngle"), 34.37748f, 1e-4f);
  EXPECT_NEAR(FloatParam(spot, "penumbraAngle"), 5.729579f, 1e-4f);
  EXPECT_FALSE(visible(spot));

  scene.UpdateLights(LightFactors{10, 1000, 3, 10}, 0.1f, 0, engine.GetSunLightIntensity());
  EXPECT_FLOAT_EQ(FloatParam(spot, "intensity"), 30.0f);
  EXPECT_FLOAT_EQ(FloatParam(spot, "radius"), 0.1f);  // spot lights get the radius too
}

TEST_F(LightExport, PhysicalFactorScalesDaylight) {
  engine.PrepareRendering(true);
  scene.UpdateLights(LightFactors{10, 1000, 10, 10}, 0, 0.53f, engine.GetSunLightIntensity());
  EXPECT_FLOAT_EQ(FloatParam(engine.environmentLight(), "intensity"), 10.0f);
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "intensity"), engine.GetSunLightIntensity());
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "angularDiameter"), 0.53f);

  scene.UpdateLights(LightFactors{4, 1000, 10, 10}, 0, 1.0f, engine.GetSunLightIntensity());
  EXPECT_FLOAT_EQ(FloatParam(engine.environmentLight(), "intensity"), 4.0f);
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "intensity"), engine.GetSunLightIntensity() * 0.4f);
  EXPECT_FLOAT_EQ(FloatParam(engine.sunLight(), "angularDiameter"), 1.0f);
}

TEST_F(LightExport, ReloadMakesNewHostLightsAndKeepsTheEngineLights) {
  addPoint({1, 1, 1}, {0, 0, 0});
  engine.PrepareRendering(true);
  OSPObject environment = scene.ospLights[0], sun = scene.ospLights[1];

  scene.ClearModelData();
  EXPECT_TRUE(scene.ospLights.empty());
  // Nothing exported: no effect.
  scene.UpdateLights(LightFactors{10, 1000, 10, 10}, 0, 0, engine.GetSunLightIntensity());
  addPoint({1, 1, 1}, {0, 0, 0});
  engine.PrepareRendering(true);
  ASSERT_EQ(scene.ospLights.size(), 3u);
  EXPECT_EQ(scene.ospLights[0].get(), environment);
  EXPECT_EQ(scene.ospLights[1].get(), sun);
  EXPECT_EQ(scene.ospLights[2].get(), scene.lights[0].ospLight.get());
}

}  // namespace

}  // namespace engine
