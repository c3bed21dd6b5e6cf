// A file's materials as the host's: metals, their finish and glows taken from physically
// based files, and what is left alone because the host's material cannot show it.
#include "client/MaterialConversion.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <optional>

namespace hostclient {
namespace {

struct Texture {
  aiTextureType type;
  const char* file;
};

struct MaterialCase {
  const char* name;
  std::optional<float> metallic, roughness, emissionStrength;
  aiColor3D emission;
  std::vector<Texture> textures;
  // What the host receives.
  const char* type;
  int glossiness;
  float diffuse, luminance;
  aiColor3D colour;
  const char* texture;
};

void PrintTo(const MaterialCase& c, std::ostream* out) { *out << c.name; }

const aiColor3D kBase(0.6f, 0.3f, 0.2f);
const aiColor3D kNone(0, 0, 0);

HostMaterial converted(const MaterialCase& c) {
  aiMaterial source;
  source.AddProperty(&kBase, 1, AI_MATKEY_COLOR_DIFFUSE);
  if (c.metallic) source.AddProperty(&*c.metallic, 1, AI_MATKEY_METALLIC_FACTOR);
  if (c.roughness) source.AddProperty(&*c.roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
  source.AddProperty(&c.emission, 1, AI_MATKEY_COLOR_EMISSIVE);
  if (c.emissionStrength) source.AddProperty(&*c.emissionStrength, 1, AI_MATKEY_EMISSIVE_INTENSITY);
  for (const Texture& texture : c.textures) {
    const aiString file(texture.file);
    source.AddProperty(&file, AI_MATKEY_TEXTURE(texture.type, 0));
  }
  return convertMaterial(source, 0, [](const std::string& reference) { return "/model/" + reference; });
}

class ConvertedMaterial : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(ConvertedMaterial, ReachesTheHostAsItLooks) {
  const MaterialCase& c = GetParam();
  const HostMaterial material = converted(c);
  EXPECT_EQ(material.materialType, c.type);
  EXPECT_EQ(material.record.glossiness, c.glossiness);
  EXPECT_FLOAT_EQ(material.record.diffuse, c.diffuse);
  EXPECT_FLOAT_EQ(material.record.luminance, c.luminance);
  EXPECT_FLOAT_EQ(material.record.color2.x, c.colour.r);
  EXPECT_FLOAT_EQ(material.record.color2.y, c.colour.g);
  EXPECT_FLOAT_EQ(material.record.color2.z, c.colour.b);
  EXPECT_EQ(material.texturePath, c.texture);
  if (material.materialType == "Metallic") {
    EXPECT_GT(material.record.reflection, 0.5f);
  }
}

const Texture kBaseTexture{aiTextureType_BASE_COLOR, "albedo.png"};
const Texture kGlowTexture{aiTextureType_EMISSIVE, "glow.png"};

INSTANTIATE_TEST_SUITE_P(
    Materials, ConvertedMaterial,
    ::testing::Values(
        MaterialCase{"PolishedMetal", 1.0f, 0.05f, {}, kNone, {}, "Metallic", 0, 0, 0, kBase, ""},
        MaterialCase{"GlossyMetal", 0.9f, 0.4f, {}, kNone, {}, "Metallic", 1, 0, 0, kBase, ""},
        // glTF's material for meshes without one: fully metallic and fully rough, matte.
        MaterialCase{"RoughMetalLooksMatte", 1.0f, 1.0f, {}, kNone, {}, "Default", 0, 1, 0, kBase, ""},
        // Metalness that varies over a texture is not known from the factor.
        MaterialCase{"MetalnessFromATexture", 1.0f, 0.2f, {}, kNone, {{aiTextureType_UNKNOWN, "metalRough.png"}},
                     "Default", 0, 1, 0, kBase, ""},
        MaterialCase{"Dielectric", 0.0f, 0.1f, {}, kNone, {}, "Default", 0, 1, 0, kBase, ""},
        // Files of older formats (OBJ, Collada) declare no metalness.
        MaterialCase{"NoMetalness", {}, {}, {}, kNone, {}, "Default", 0, 1, 0, kBase, ""},
        // A physically based FBX names its colour texture as the base colour only.
        MaterialCase{"BaseColourTexture", {}, {}, {}, kNone, {kBaseTexture}, "Default", 0, 1, 0, kBase,
                     "/model/albedo.png"},
        // A glowing label: black base colour, white emission drawn by its texture.
        MaterialCase{"GlowWithItsTexture", 0.0f, 0.5f, {}, aiColor3D(1, 1, 1), {kBaseTexture, kGlowTexture}, "Default",
                     0, 1, 8, aiColor3D(1, 1, 1), "/model/glow.png"},
        // Without a texture of its own the glow is even: the base texture gives way.
        MaterialCase{"GlowInItsHueAndStrength", {}, {}, 2.0f, aiColor3D(2, 1, 0), {kBaseTexture}, "Default", 0, 1, 32,
                     aiColor3D(1, 0.5f, 0), ""},
        // A weak emissive colour tints; the base colour shows it better than a glow would.
        MaterialCase{"WeakEmissionKeepsTheBaseColour", {}, {}, {}, aiColor3D(0.25f, 0.125f, 0.25f), {kBaseTexture},
                     "Default", 0, 1, 0, kBase, "/model/albedo.png"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Assimp writes black into a colour it was asked for and does not have: a material that
// declares no colour at all (a Blitz3D brush, an empty material) must keep the light grey,
// not turn black; one that declares only a base colour (glTF) takes it.
TEST(MaterialColour, ComesFromTheDiffuseOrBaseColourElseStaysLightGrey) {
  const aiColor3D light(0.8f, 0.8f, 0.8f);
  struct Case {
    std::optional<aiColor3D> diffuse, base;
    aiColor3D expected;
  };
  for (const Case& c : {Case{{}, {}, light}, Case{{}, kBase, kBase}, Case{kBase, aiColor3D(0, 1, 0), kBase}}) {
    aiMaterial source;
    if (c.diffuse) source.AddProperty(&*c.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    if (c.base) source.AddProperty(&*c.base, 1, AI_MATKEY_BASE_COLOR);
    const HXSIMaterial record = convertMaterial(source, 0, [](const std::string&) { return std::string(); }).record;
    EXPECT_FLOAT_EQ(record.color2.x, c.expected.r);
    EXPECT_FLOAT_EQ(record.color2.y, c.expected.g);
    EXPECT_FLOAT_EQ(record.color2.z, c.expected.b);
  }
}

// Partly transparent materials are glass with their refraction, and so is glTF's glass, which
// lets the light through by transmission; a material of no opacity at all is an exporter's
// inverted transparency and shows opaque, as its author saw it.
TEST(MaterialOpacity, TransparencyBringsRefractionAndNoOpacityIsOpaque) {
  struct Case {
    std::optional<float> opacity, transmission;
    float expectedOpacity, expectedRefraction;
  };
  for (const Case& c : {Case{{}, {}, 1, 0}, Case{1.0f, {}, 1, 0}, Case{0.5f, {}, 0.5f, 1.5f}, Case{0.0f, {}, 1, 0},
                        Case{1.0f, 1.0f, 0, 1.5f}, Case{1.0f, 0.25f, 0.75f, 1.5f}}) {
    aiMaterial source;
    const float refraction = 1.5f;
    source.AddProperty(&refraction, 1, AI_MATKEY_REFRACTI);
    if (c.opacity) source.AddProperty(&*c.opacity, 1, AI_MATKEY_OPACITY);
    if (c.transmission) source.AddProperty(&*c.transmission, 1, AI_MATKEY_TRANSMISSION_FACTOR);
    const HXSIMaterial record = convertMaterial(source, 0, [](const std::string&) { return std::string(); }).record;
    EXPECT_FLOAT_EQ(record.opacity, c.expectedOpacity) << c.opacity.value_or(-1) << " " << c.transmission.value_or(-1);
    EXPECT_FLOAT_EQ(record.refractionIndex, c.expectedRefraction)
        << c.opacity.value_or(-1) << " " << c.transmission.value_or(-1);
  }
}

// A glTF material's alpha is its see-through share only in the blend mode: opaque and masked
// materials show solid (a half-transparent opaque material is common: the alpha is ignored).
TEST(MaterialOpacity, GltfAlphaCountsOnlyWhenBlended) {
  struct Case {
    const char* alphaMode;
    float expectedOpacity;
  };
  for (const Case& c : {Case{"OPAQUE", 1}, Case{"MASK", 1}, Case{"BLEND", 0.5f}, Case{nullptr, 0.5f}}) {
    aiMaterial source;
    const float alpha = 0.5f;
    source.AddProperty(&alpha, 1, AI_MATKEY_OPACITY);
    if (c.alphaMode) {
      const aiString mode(c.alphaMode);
      source.AddProperty(&mode, AI_MATKEY_GLTF_ALPHAMODE);
    }
    const HXSIMaterial record = convertMaterial(source, 0, [](const std::string&) { return std::string(); }).record;
    EXPECT_FLOAT_EQ(record.opacity, c.expectedOpacity) << (c.alphaMode ? c.alphaMode : "no mode");
  }
}

}  // namespace
}  // namespace hostclient
