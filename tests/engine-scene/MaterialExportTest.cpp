#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <variant>

#include "ReadBack.h"
#include "SceneFixture.h"
#include "TestImages.h"

namespace engine {

namespace {

using testing::ElementsAre;
using testing::FloatNear;
using tracer::inspect::committedParam;
using tracer::inspect::dataView;
using tracer::inspect::objectType;

constexpr float kTolerance = 2e-5f;

// What one exported material must hold: a float, a colour, the flag true, or nothing.
struct Absent {};
using Expected = std::variant<float, Vec3, bool, Absent>;

void ExpectParams(OSPObject material, const std::map<std::string, Expected>& expected,
                  const std::string& label) {
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(label + ": " + name);
    if (std::holds_alternative<Absent>(value)) {
      EXPECT_FALSE(HasParam(material, name.c_str()));
    } else if (const float* f = std::get_if<float>(&value)) {
      EXPECT_NEAR(FloatParam(material, name.c_str()), *f, kTolerance);
    } else if (const Vec3* v = std::get_if<Vec3>(&value)) {
      EXPECT_THAT(Vec3Param(material, name.c_str()), Vec3Near(*v, kTolerance));
    } else {
      const auto param = committedParam(material, name.c_str());
      ASSERT_TRUE(param.has_value());
      EXPECT_EQ(param->type, OSP_BOOL);
      EXPECT_NE(param->as<uint8_t>(), 0);
    }
  }
}

struct MaterialCase {
  const char* label;
  MaterialSpec material;
  std::map<std::string, Expected> params;
};

class MaterialParams : public EngineTest, public testing::WithParamInterface<MaterialCase> {};

TEST_P(MaterialParams, ExportedParametersMatchTheHostsMaterial) {
  const MaterialCase& c = GetParam();
  AppendMaterial(engine, c.material);
  engine.PrepareRendering(true);
  ASSERT_EQ(scene.ospMaterials.size(), 1u);
  OSPObject material = scene.ospMaterials[0];
  EXPECT_EQ(objectType(material), "principled");
  ExpectParams(material, c.params, c.label);
  EXPECT_EQ(scene.materialCache.at(c.material.id).get(), material);
}

const Absent absent;
const Vec3 kColour = {0.2f, 0.4f, 0.6f};

INSTANTIATE_TEST_SUITE_P(
    Kinds, MaterialParams,
    testing::Values(
        // s = 0.5^0.75 = 0.594604: the colour's lightness 0.4 is lifted to 0.58, hue and
        // saturation kept. A metal never transmits, whatever its opacity.
        MaterialCase{"metal",
                     {.reflection = 0.5f, .opacity = 0.5f, .type = "Metallic"},
                     {{"baseColor", Vec3{0.37f, 0.58f, 0.79f}},
                      {"diffuse", 0.99f},
                      {"specular", 0.99f * 0.594604f},
                      {"metallic", 1.0f},
                      {"coat", 0.0f},
                      {"roughness", 0.0f},
                      {"ior", 1.51714f},
                      {"transmission", absent},
                      {"transmissionColor", absent},
                      {"thin", absent},
                      {"map_baseColor", absent},
                      {"map_normal", absent},
                      {"intensity", absent},
                      {"emissiveColor", absent}}},
        // s = 0.1^0.75 = 0.177828: below the lift, so the colour is kept exactly.
        MaterialCase{"opaque reflective",
                     {.reflection = 0.1f},
                     {{"baseColor", kColour},
                      {"diffuse", 0.99f},
                      {"specular", 0.176050f},
                      {"metallic", 0.177828f},
                      {"coat", 0.2f},
                      {"roughness", 0.0f},
                      {"ior", 1.51714f},
                      {"transmission", absent},
                      {"thin", absent}}},
        // Lightness 0.3 at s = 0.353553 moves to
        // ((0.5 - s) 0.3 + (s - 0.2) 0.58) / 0.3 = 0.443317.
        MaterialCase{"lifted grey",
                     {.colour = {0.3f, 0.3f, 0.3f}, .reflection = 0.25f},
                     {{"baseColor", Vec3{0.443317f, 0.443317f, 0.443317f}},
                      {"coat", 0.5f},
                      {"metallic", 0.353553f}}},
        // t = sqrt(1 - 0.75) = 0.5.
        MaterialCase{"transparent",
                     {.refractionIndex = 1.33f, .opacity = 0.75f},
                     {{"baseColor", kColour},
                      {"transmissionColor", kColour},
                      {"transmission", 0.495f},
                      {"specular", 0.495f},
                      {"diffuse", 0.99f},
                      {"thin", true},
                      {"coat", absent},
                      {"metallic", absent},
                      {"ior", 1.33f},
                      {"roughness", 0.0f}}},
        MaterialCase{"emissive and glossy",
                     {.glossiness = 1, .luminance = 100.0f},
                     {{"intensity", 2.0f},
                      {"emissiveColor", kColour},
                      {"map_emissiveColor", absent},
                      {"roughness", 0.3f},
                      {"coat", absent},
                      {"metallic", 0.0f},
                      {"specular", 0.0f},
                      {"ior", absent}}},
        // The metal type is matched exactly.
        MaterialCase{"lower-case metal is no metal",
                     {.reflection = 0.1f, .type = "metallic"},
                     {{"metallic", 0.177828f}, {"coat", 0.2f}}}),
    [](const testing::TestParamInfo<MaterialCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(EngineTest, IndexOfRefractionFallsBackToGlassAndIsSetOnlyWhenItMatters) {
  struct Case {
    float reflection, opacity, given;
    std::optional<float> ior;
  };
  const Case cases[] = {{0.1f, 1, 0, 1.51714f},     {0.1f, 1, -1, 1.51714f},
                        {0.1f, 1, 1.0f, 1.51714f},  {0.1f, 1, 1.33f, 1.33f},
                        {0, 1, 1.33f, std::nullopt}, {0, 0.9985f, 1.33f, 1.33f}};
  for (const Case& c : cases)
    AppendMaterial(engine, {.reflection = c.reflection, .refractionIndex = c.given,
                            .opacity = c.opacity, .id = scene.materials.size() + 1});
  engine.PrepareRendering(true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    if (cases[i].ior)
      EXPECT_FLOAT_EQ(FloatParam(scene.ospMaterials[i], "ior"), *cases[i].ior);
    else
      EXPECT_FALSE(HasParam(scene.ospMaterials[i], "ior"));
  }
}

// ---- textures ----------------------------------------------------------------------------

class TexturedExport : public EngineTest {
 protected:
  TempFolder folder;

  // A 2 x 1 image: dark grey on the left, a light peach (lightness above 0.58) on the right.
  std::string image() {
    const std::string path = folder.file("texture.png");
    EXPECT_TRUE(WriteImage(path, FIF_PNG, 2, 1, {{50, 50, 50, 255}, {255, 200, 150, 200}}));
    return path;
  }

  static std::vector<uint8_t> texels(OSPObject texture) {
    const tracer::inspect::DataView view = dataView(ObjectParam(texture, "data"));
    EXPECT_EQ(view.type, OSP_VEC4UC);
    const auto* bytes = static_cast<const uint8_t*>(view.items);
    return {bytes, bytes + 4 * view.numItems[0] * view.numItems[1]};
  }
};

TEST_F(TexturedExport, ColourTextureGoesOverRedFirstAsSrgb) {
  AppendMaterial(engine, {.opacity = 0.75f, .texturePath = image(), .luminance = 50.0f});
  engine.PrepareRendering(true);
  OSPObject material = scene.ospMaterials[0];
  EXPECT_FALSE(HasParam(material, "baseColor"));
  EXPECT_FALSE(HasParam(material, "transmissionColor"));
  EXPECT_FALSE(HasParam(material, "emissiveColor"));
  OSPObject texture = ObjectParam(material, "map_baseColor");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(objectType(texture), "texture2d");
  EXPECT_EQ(ParamAs<uint32_t>(texture, "format"), uint32_t{OSP_TEXTURE_SRGBA});
  EXPECT_EQ(ParamAs<uint32_t>(texture, "filter"), uint32_t{OSP_TEXTURE_FILTER_LINEAR});
  const tracer::inspect::DataView view = dataView(ObjectParam(texture, "data"));
  EXPECT_EQ(view.numItems[0], 2u);
  EXPECT_EQ(view.numItems[1], 1u);
  EXPECT_THAT(texels(texture), ElementsAre(50, 50, 50, 255, 255, 200, 150, 200));
  // Transmitted and emitted light take their colour from the same texture.
  EXPECT_EQ(ObjectParam(material, "map_transmissionColor"), texture);
  EXPECT_EQ(ObjectParam(material, "map_emissiveColor"), texture);
  // The scene's own pixels are now red first too, swapped exactly once.
  EXPECT_EQ(scene.materials[0].texture.surfaces[0].pixels[4], 255);
}

TEST_F(TexturedExport, LiftBrightensDarkTexelsAndLeavesAlpha) {
  AppendMaterial(engine, {.reflection = 0.5f, .texturePath = image()});
  engine.PrepareRendering(true);
  // Grey 50 (lightness 0.196) rises to lightness 0.58, that is 148; the peach is already lighter.
  EXPECT_THAT(texels(ObjectParam(scene.ospMaterials[0], "map_baseColor")),
              ElementsAre(148, 148, 148, 255, 255, 200, 150, 200));
}

// Materials naming the same file share its decoded pixels; each still goes over red first,
// and one material's lift stays its own.
TEST_F(TexturedExport, MaterialsSharingAFileExportAsIfEachHadItsOwn) {
  const std::string path = image();
  AppendMaterial(engine, {.texturePath = path, .id = 1});
  AppendMaterial(engine, {.reflection = 0.5f, .texturePath = path, .id = 2});
  AppendMaterial(engine, {.texturePath = path, .id = 3});
  ASSERT_EQ(scene.materials[0].texture.surfaces[0].pixels, scene.materials[2].texture.surfaces[0].pixels);
  engine.PrepareRendering(true);
  for (size_t plain : {0u, 2u})
    EXPECT_THAT(texels(ObjectParam(scene.ospMaterials[plain], "map_baseColor")),
                ElementsAre(50, 50, 50, 255, 255, 200, 150, 200))
        << "material " << plain;
  EXPECT_THAT(texels(ObjectParam(scene.ospMaterials[1], "map_baseColor")),
              ElementsAre(148, 148, 148, 255, 255, 200, 150, 200));
}

TEST_F(TexturedExport, ReliefBecomesALinearNormalMap) {
  AppendMaterial(engine, {.glossiness = 0, .texturePath = image(), .reliefStrength = 2.0f});
  engine.PrepareRendering(true);
  OSPObject material = scene.ospMaterials[0];
  EXPECT_FLOAT_EQ(FloatParam(material, "normal"), 2.0f);
  OSPObject normalMap = ObjectParam(material, "map_normal");
  ASSERT_NE(normalMap, nullptr);
  EXPECT_EQ(ParamAs<uint32_t>(normalMap, "format"), uint32_t{OSP_TEXTURE_RGBA8});
  // The relief bytes as made at loading, not swapped: slopes first.
  const Surface& relief = scene.materials[0].reliefTexture.surfaces[0];
  EXPECT_EQ(texels(normalMap), std::vector<uint8_t>(relief.pixels.get(), relief.pixels.get() + 8));
  // Relief breaks up the highlight: no clear coat on top.
  EXPECT_FALSE(HasParam(material, "coat"));
}

// ---- the material cache across reloads ----------------------------------------------------

TEST_F(TexturedExport, ReExportUnderAKnownIdentifierUpdatesTheObjectAndDropsStaleParameters) {
  AppendMaterial(engine, {.reflection = 0.3f, .opacity = 0.5f, .texturePath = image(),
                          .reliefStrength = 2.0f, .luminance = 50.0f, .id = 9});
  engine.PrepareRendering(true);
  OSPObject first = scene.ospMaterials[0];
  for (const char* name : {"map_baseColor", "map_transmissionColor", "transmission", "thin",
                           "map_normal", "normal", "intensity", "map_emissiveColor", "ior"})
    ASSERT_TRUE(HasParam(first, name)) << name;

  // Still textured, but opaque, dull, flat and dark.
  scene.ClearModelData();
  AppendMaterial(engine, {.texturePath = image(), .id = 9});
  engine.PrepareRendering(true);
  ASSERT_EQ(scene.ospMaterials.size(), 1u);
  EXPECT_EQ(scene.ospMaterials[0].get(), first);
  EXPECT_NE(ObjectParam(first, "map_baseColor"), nullptr);
  ExpectParams(first,
               {{"coat", 0.0f},
                {"metallic", 0.0f},
                {"map_transmissionColor", absent},
                {"transmission", absent},
                {"thin", absent},
                {"map_normal", absent},
                {"normal", absent},
                {"intensity", absent},
                {"map_emissiveColor", absent},
                {"ior", absent}},
               "re-exported textured");

  // Untextured and glossy: no texture is left, and no clear coat from before either.
  scene.ClearModelData();
  AppendMaterial(engine, {.reflection = 0, .glossiness = 1, .luminance = 10.0f, .id = 9});
  engine.PrepareRendering(true);
  EXPECT_EQ(scene.ospMaterials[0].get(), first);
  ExpectParams(first,
               {{"baseColor", kColour},
                {"emissiveColor", kColour},
                {"intensity", 0.2f},
                {"specular", 0.0f},
                {"roughness", 0.3f},
                {"map_baseColor", absent},
                {"transmissionColor", absent},
                {"map_emissiveColor", absent},
                {"coat", absent}},
               "re-exported plain");
}

TEST_F(EngineTest, PlaceholderReusesTheCachedObjectAndTheCacheKeepsOnlyTheLatestList) {
  AppendMaterial(engine, {.name = "a", .id = 1});
  AppendMaterial(engine, {.name = "b", .reflection = 0.1f, .id = 2});
  engine.PrepareRendering(true);
  OSPObject b = scene.ospMaterials[1];

  scene.ClearModelData();
  EXPECT_EQ(scene.materialCache.size(), 2u);  // the caches survive the reload
  AppendMaterial(engine, {.name = "c", .id = 3});
  AppendMaterial(engine, {.name = "##CACHE##", .colour = {1, 0, 0}, .id = 2});
  AppendMaterial(engine, {.name = "##CACHE##", .id = 42});  // never exported
  engine.PrepareRendering(true);

  ASSERT_EQ(scene.ospMaterials.size(), 3u);
  EXPECT_EQ(scene.ospMaterials[1].get(), b);
  EXPECT_THAT(Vec3Param(b, "baseColor"), Vec3Near(kColour, 0.0f));  // untouched
  // An unknown placeholder still gets an object, so the faces' material indices stay aligned.
  ASSERT_NE(scene.ospMaterials[2].get(), nullptr);
  EXPECT_EQ(objectType(scene.ospMaterials[2]), "principled");
  std::vector<uint64_t> cached;
  for (const auto& entry : scene.materialCache) cached.push_back(entry.first);
  EXPECT_THAT(cached, ElementsAre(2u, 3u));  // 1 is gone; 42 was never exported
}

TEST_F(EngineTest, UpdateMaterialsScalesEmissionAndHandsTheListToTheRenderer) {
  AppendMaterial(engine, {.id = 1});
  AppendMaterial(engine, {.luminance = 100.0f, .id = 2});
  engine.PrepareRendering(true);
  scene.UpdateMaterials(LightFactors{10, 1000, 10, 10});
  EXPECT_FLOAT_EQ(FloatParam(scene.ospMaterials[1], "intensity"), 20.0f);
  EXPECT_FALSE(HasParam(scene.ospMaterials[0], "intensity"));
  EXPECT_THAT(ObjectList(engine.renderer(), "material"),
              ElementsAre(scene.ospMaterials[0].get(), scene.ospMaterials[1].get()));

  scene.ClearModelData();
  EXPECT_FALSE(HasParam(engine.renderer(), "material"));
}

}  // namespace

}  // namespace engine
