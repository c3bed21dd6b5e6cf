// The host's material model (diffuse, reflection, glossiness, opacity, refraction, relief,
// luminance, a metal flag) mapped onto "principled" materials. Objects are kept by the host's
// material identifier across reloads: instances exported earlier point at them, so a material
// sent again updates its object in place, and every parameter that no longer applies is
// removed rather than left at its old value.
#include <cmath>
#include <set>

#include <tbb/parallel_for.h>

#include "OspExport.h"
#include "engine/ImageHelpers.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

constexpr char kPlaceholderName[] = "##CACHE##";
constexpr char kMetalType[] = "Metallic";
constexpr float kDefaultIor = 1.51714f;  // crown glass
// Below this lightness a reflective colour looks muddy once its diffuse share is taken away.
constexpr float kLiftedLightness = 0.58f;
constexpr float kLiftStart = 0.2f;  // specular value where the lift begins
constexpr float kLiftFull = 0.5f;   // and where it reaches kLiftedLightness

struct DerivedValues {
  float specular;      // s
  float roughness;
  float coat;
  float transmission;  // t; NaN for an opacity above 1, which no "> 0" test passes
  float ior;
};

DerivedValues derive(const Material& m, bool isMetal) {
  DerivedValues d;
  d.specular = std::pow(m.reflection, 0.75f);
  d.roughness = m.glossiness > 0.0f ? 0.3f : 0.0f;
  d.coat = isMetal ? 0.0f : (m.reflection < 0.5f ? 2.0f * m.reflection : 1.0f);
  d.transmission = isMetal ? 0.0f : std::sqrt(1.0f - m.opacity);
  d.ior = m.refractionIndex > 0.0f ? m.refractionIndex : kDefaultIor;
  if (std::fabs(d.ior - 1.0f) < 1e-10f) d.ior = kDefaultIor;
  return d;
}

bool isPlaceholder(const Material& m) { return m.name == kPlaceholderName; }

// The first surface of a texture, when it holds pixels.
Surface* firstSurface(Texture& texture) {
  if (texture.surfaces.empty()) return nullptr;
  Surface& surface = texture.surfaces.front();
  return surface.pixels && surface.width > 0 && surface.height > 0 ? &surface : nullptr;
}

Surface* colourSurface(Material& m) { return m.hasTexture ? firstSurface(m.texture) : nullptr; }

// Lightness moves linearly from itself at s = 0.2 to 0.58 at s = 0.5; lighter colours stay.
float liftedLightness(float lightness, float specular) {
  if (lightness >= kLiftedLightness) return lightness;
  if (specular >= kLiftFull) return kLiftedLightness;
  return ((kLiftFull - specular) * lightness + (specular - kLiftStart) * kLiftedLightness) /
         (kLiftFull - kLiftStart);
}

void liftColour(float rgb[3], float specular) {
  float h, s, l;
  RGBtoHSL(rgb[0], rgb[1], rgb[2], h, s, l);
  HSLtoRGB(h, s, liftedLightness(l, specular), rgb[0], rgb[1], rgb[2]);
}

// Texels are red, green, blue, alpha by now; alpha is left alone.
// Rows side by side here and below: a large texture is tens of millions of texels, worked on
// between two passes of the rendering thread.
void liftTexels(Surface& surface, float specular) {
  tbb::parallel_for(int32_t(0), surface.height, [&](int32_t y) {
    uint8_t* pixel = &surface.pixels[static_cast<size_t>(y) * surface.pitch];
    for (int32_t x = 0; x < surface.width; ++x, pixel += 4) {
      float h, s, l;
      RGBtoHSL(pixel[0], pixel[1], pixel[2], h, s, l);
      HSLtoRGB(h, s, liftedLightness(l, specular), pixel[0], pixel[1], pixel[2]);
    }
  });
}

// Scene building keeps FreeImage's blue-green-red-alpha; textures want red first.
// Gives the surface pixels of its own when others share them.
void ownPixels(Surface& surface) {
  if (surface.pixels.use_count() <= 1) return;
  const size_t bytes = static_cast<size_t>(surface.pitch) * static_cast<size_t>(surface.height);
  std::shared_ptr<uint8_t[]> own(new uint8_t[bytes]);
  std::copy_n(surface.pixels.get(), bytes, own.get());
  surface.pixels = std::move(own);
}

void swapRedAndBlue(Surface& surface) {
  tbb::parallel_for(int32_t(0), surface.height, [&](int32_t y) {
    uint8_t* pixel = &surface.pixels[static_cast<size_t>(y) * surface.pitch];
    for (int32_t x = 0; x < surface.width; ++x, pixel += 4) std::swap(pixel[0], pixel[2]);
  });
}

// Materials naming the same file share its pixels: each block is swapped once.
void swapColourBlocks(const std::vector<Material*>& materials) {
  std::set<const uint8_t*> swapped;
  for (Material* material : materials) {
    if (isPlaceholder(*material)) continue;
    Surface* surface = colourSurface(*material);
    if (surface && swapped.insert(surface->pixels.get()).second) swapRedAndBlue(*surface);
  }
}

OspRef makeTexture(const Surface& surface, OSPTextureFormat format) {
  OspRef texture(ospNewTexture("texture2d"));
  ospSetUInt(texture, "format", format);
  ospSetUInt(texture, "filter", OSP_TEXTURE_FILTER_LINEAR);
  // Rows are exactly 4 x width bytes for 32-bit images, so the block is width x height texels.
  SetCopiedArray(texture, "data", surface.pixels.get(), OSP_VEC4UC,
                 static_cast<uint64_t>(surface.width), static_cast<uint64_t>(surface.height));
  ospCommit(texture);
  return texture;
}

void removeParams(OSPObject object, std::initializer_list<const char*> names) {
  for (const char* name : names) ospRemoveParam(object, name);
}

void setColour(OSPObject object, const char* name, const float rgb[3]) {
  ospSetVec3f(object, name, rgb[0], rgb[1], rgb[2]);
}

}  // namespace

void Scene::ExportMaterials() {
  // Faces index this list by position: it must hold this export's materials and nothing else.
  ospMaterials.clear();
  // Textures go out as they are given to their materials, on the rendering thread before its
  // next pass (AttachArrivedTextures), those decoded by now as well; the preparation shows the
  // base colours.
  std::vector<Material*> all;
  for (Material& material : materials) all.push_back(&material);
  swapColourBlocks(all);

  for (Material& material : materials) {
    if (!isPlaceholder(material)) {
      ospMaterials.push_back(ExportOpaqueMaterial_Ospray(material, material.materialType == kMetalType));
      continue;
    }
    // A placeholder stands for the object exported last time under its identifier; the host
    // only sends one for a material it exported before. Should the identifier be unknown, the
    // slot still needs an object so that the material indices of the faces stay aligned.
    const auto cached = materialCache.find(material.materialId);
    ospMaterials.push_back(cached != materialCache.end() ? cached->second : NewNeutralMaterial());
  }

  std::set<uint64_t> named;
  for (const Material& material : materials) named.insert(material.materialId);
  std::erase_if(materialCache, [&](const auto& entry) { return !named.count(entry.first); });
}

void Scene::ExportArrivedTextures(const std::vector<size_t>& indices) {
  std::vector<Material*> arrived;
  for (size_t index : indices) arrived.push_back(&materials[index]);
  swapColourBlocks(arrived);
  for (size_t index : indices) {
    Material& material = materials[index];
    // A placeholder's slot holds the object exported last time, which its texture is not for.
    if (isPlaceholder(material)) continue;
    ospMaterials[index] = ExportOpaqueMaterial_Ospray(material, material.materialType == kMetalType);
  }
}

OspRef Scene::ExportOpaqueMaterial_Ospray(Material& material, bool isMetal) {
  const auto cached = materialCache.find(material.materialId);
  const OspRef object =
      cached != materialCache.end() ? cached->second : OspRef(ospNewMaterial("principled"));
  const DerivedValues d = derive(material, isMetal);
  const bool transmits = d.transmission > 0.0f;
  const bool lifts = d.specular > kLiftStart;

  OspRef colourTexture;
  if (Surface* surface = colourSurface(material)) {
    removeParams(object, {"baseColor", "transmissionColor"});
    if (lifts) {
      // The lift depends on this material; other materials sharing the pixels keep theirs.
      ownPixels(*surface);
      liftTexels(*surface, d.specular);
    }
    colourTexture = makeTexture(*surface, OSP_TEXTURE_SRGBA);
    ospSetObject(object, "map_baseColor", colourTexture);
    if (transmits)
      ospSetObject(object, "map_transmissionColor", colourTexture);
    else
      ospRemoveParam(object, "map_transmissionColor");
  } else {
    removeParams(object, {"map_baseColor", "map_transmissionColor"});
    float colour[3] = {material.color2[0], material.color2[1], material.color2[2]};
    if (lifts) liftColour(colour, d.specular);
    setColour(object, "baseColor", colour);
    if (transmits)
      setColour(object, "transmissionColor", colour);
    else
      ospRemoveParam(object, "transmissionColor");
  }

  ospSetFloat(object, "diffuse", 0.99f * material.diffuse);
  if (transmits) {
    ospSetFloat(object, "specular", 0.99f * (d.transmission + d.specular));
    ospSetFloat(object, "transmission", 0.99f * d.transmission);
  } else {
    ospSetFloat(object, "specular", 0.99f * d.specular);
    ospRemoveParam(object, "transmission");
  }

  Surface* relief = colourTexture ? firstSurface(material.reliefTexture) : nullptr;
  if (relief && material.reliefStrength > 0.0f) {
    const OspRef normalMap = makeTexture(*relief, OSP_TEXTURE_RGBA8);
    ospSetObject(object, "map_normal", normalMap);
    ospSetFloat(object, "normal", material.reliefStrength);
  } else {
    removeParams(object, {"map_normal", "normal"});
  }

  if (transmits) {
    ospSetBool(object, "thin", true);
    removeParams(object, {"coat", "metallic"});
  } else {
    ospRemoveParam(object, "thin");
    // A glossy or relief surface already breaks up the highlight; a clear coat on top of it
    // would put a mirror finish back, so it gets none, not even one left from an earlier export.
    if (material.glossiness < 1e-10f && material.reliefStrength < 1e-10f)
      ospSetFloat(object, "coat", d.coat);
    else
      ospRemoveParam(object, "coat");
    ospSetFloat(object, "metallic", isMetal ? 1.0f : d.specular);
  }

  if (material.opacity < 0.999f || material.reflection > 0.0f)
    ospSetFloat(object, "ior", d.ior);
  else
    ospRemoveParam(object, "ior");

  ospSetFloat(object, "roughness", d.roughness);

  if (material.luminance > 0.0f) {
    // The light factors scale this on the next parameter update (UpdateMaterials).
    ospSetFloat(object, "intensity", material.luminance / kLuminanceScale);
    if (colourTexture) {
      // The emitted colour is the (swapped and lifted) colour texture itself: the same texture
      // object serves, rather than a second copy of its texels.
      ospSetObject(object, "map_emissiveColor", colourTexture);
      ospRemoveParam(object, "emissiveColor");
    } else {
      setColour(object, "emissiveColor", material.color2);  // as sent, not lifted
      ospRemoveParam(object, "map_emissiveColor");
    }
  } else {
    removeParams(object, {"intensity", "emissiveColor", "map_emissiveColor"});
  }

  ospCommit(object);
  materialCache[material.materialId] = object;
  return object;
}

}  // namespace engine
