#include "client/MaterialConversion.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "client/LegacyText.h"

namespace hostclient {
namespace {

// Metalness from a factor at or above this is a metal.
constexpr float kMetalFrom = 0.5f;
// A metal rougher than this looks matte: its base colour alone shows it well enough, and the
// renderer's glossy metal would make it shine.
constexpr float kMatteMetalFrom = 0.6f;
// Below this roughness a metal is polished; above it the renderer's glossy finish.
constexpr float kGlossyFrom = 0.15f;
// A metal's reflection, as the host sends its metals.
constexpr float kMetalReflection = 0.8f;
// An emissive colour below this brightness is a tint over the base colour, not a light: the
// renderer would glow in its hue instead of showing the base colour.
constexpr float kWeakestGlow = 0.5f;
// The host's luminance of an emissive colour of 1: at the default light factor a glowing
// label shows about as bright as white paper in daylight, and a coloured glow keeps its hue.
constexpr float kLuminancePerEmission = 8.0f;

std::string textureOf(const aiMaterial& source, std::initializer_list<aiTextureType> types,
                      const TextureResolver& resolve) {
  for (aiTextureType type : types) {
    aiString reference;
    if (source.GetTexture(type, 0, &reference) == AI_SUCCESS && reference.length > 0) return resolve(reference.C_Str());
  }
  return {};
}

bool hasTexture(const aiMaterial& source, std::initializer_list<aiTextureType> types) {
  return std::any_of(types.begin(), types.end(), [&](aiTextureType type) { return source.GetTextureCount(type) > 0; });
}

// Metal, with its finish; nothing for a file that declares no metalness factor, for metalness
// that varies over a texture, and for a metal too rough to shine.
std::optional<bool> metalGlossiness(const aiMaterial& source) {
  float metallic = 0;
  if (source.Get(AI_MATKEY_METALLIC_FACTOR, metallic) != AI_SUCCESS || !(metallic >= kMetalFrom)) return std::nullopt;
  // glTF keeps metalness and roughness in one texture, which Assimp files as "unknown".
  if (hasTexture(source, {aiTextureType_METALNESS, aiTextureType_UNKNOWN})) return std::nullopt;
  float roughness = 0;
  source.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness);
  if (roughness > kMatteMetalFrom) return std::nullopt;
  return roughness >= kGlossyFrom || hasTexture(source, {aiTextureType_DIFFUSE_ROUGHNESS});
}

// How much of the light the material stops: 1 opaque, 0 clear.
float opacityOf(const aiMaterial& source) {
  float opacity = 1;
  source.Get(AI_MATKEY_OPACITY, opacity);
  // glTF's base colour alpha, which Assimp gives as the opacity, makes a material see-through
  // only in its blend mode: an opaque material ignores it, a masked one cuts out (which the
  // host cannot show: it stays solid).
  aiString alphaMode;
  if (source.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS && std::string_view(alphaMode.C_Str()) != "BLEND")
    opacity = 1;
  // A material of no opacity at all would not show: such files carry their exporter's
  // inverted transparency (3ds Max's Collada "transparency 0", an OBJ's "Tr 1"), and the
  // author saw the surface opaque.
  if (!(opacity > 0)) opacity = 1;
  // glTF's glass lets the light through by transmission, whatever its alpha.
  float transmission = 0;
  source.Get(AI_MATKEY_TRANSMISSION_FACTOR, transmission);
  if (transmission > 0) opacity *= 1 - std::min(transmission, 1.0f);
  return std::clamp(opacity, 0.0f, 1.0f);
}

}  // namespace

HostMaterial convertMaterial(const aiMaterial& source, size_t slot, const TextureResolver& resolve) {
  HostMaterial material;
  aiString name;
  material.name =
      source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? utf8FromLegacy(name.C_Str()) : "Material " + std::to_string(slot);
  aiColor3D colour(0.8f, 0.8f, 0.8f);
  // Assimp writes black into a colour it does not find: each is read aside first.
  aiColor3D declared;
  if (source.Get(AI_MATKEY_COLOR_DIFFUSE, declared) == AI_SUCCESS || source.Get(AI_MATKEY_BASE_COLOR, declared) == AI_SUCCESS)
    colour = declared;
  const float opacity = opacityOf(source);
  float refraction = 0;
  source.Get(AI_MATKEY_REFRACTI, refraction);
  HXSIMaterial& record = material.record;
  record.index = -1;
  record.diffuse = 1;
  record.opacity = opacity;
  record.refractionIndex = opacity < 1 ? refraction : 0;
  record.materialId = 5000 + slot;

  if (const auto glossy = metalGlossiness(source)) {
    material.materialType = "Metallic";
    record.diffuse = 0;
    record.reflection = kMetalReflection;
    record.glossiness = *glossy ? 1 : 0;
  }

  aiColor3D emission(0, 0, 0);
  source.Get(AI_MATKEY_COLOR_EMISSIVE, emission);
  float strength = 1;
  source.Get(AI_MATKEY_EMISSIVE_INTENSITY, strength);
  const float brightest = std::max({emission.r, emission.g, emission.b});
  if (brightest * strength >= kWeakestGlow) {
    // The renderer glows in the material's colour texture, or else its colour: the emission's
    // texture, or its hue at full brightness without the base colour's texture; the emission's
    // brightness is the luminance.
    colour = aiColor3D(emission.r / brightest, emission.g / brightest, emission.b / brightest);
    record.luminance = kLuminancePerEmission * brightest * strength;
    material.texturePath = textureOf(source, {aiTextureType_EMISSIVE}, resolve);
  } else {
    material.texturePath = textureOf(source, {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}, resolve);
  }
  record.color1 = record.color2 = record.color3 = HXSIVector3Make(colour.r, colour.g, colour.b);
  return material;
}

}  // namespace hostclient
