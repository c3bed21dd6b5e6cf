// The host's materials, with the colour texture asked for at once (the host's file may be gone
// by the time the rendering is prepared) and the relief map derived from it once it arrives.
// Until then the material shows its base colour.
#include <algorithm>
#include <vector>

#include <tbb/parallel_for.h>

#include "engine/ImageHelpers.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

// The host numbers its materials densely from 0; an index beyond this is taken for garbage
// rather than allowed to grow the list without bound.
constexpr int32_t kMaxMaterialIndex = (1 << 18) - 1;

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// Equal weights for blue, green and red: (B + G + R) / 3 in 16.16 fixed point.
int brightness(const uint8_t* pixel) { return ((pixel[0] + pixel[1] + pixel[2]) * 21846) >> 16; }

uint8_t slopeByte(int from, int to, float scale) {
  const float value = static_cast<float>(to - from) * scale + 128.0f;
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Per pixel the brightness step to the right and upward neighbours (wrapping at the edges),
// as 128-centred bytes in the first two channels, ready for a normal map.
Surface reliefOf(const Surface& colour, float strength) {
  const int32_t w = colour.width, h = colour.height;
  // Rows side by side: a large texture is tens of millions of texels, made into a relief map
  // between two passes of the rendering thread.
  std::vector<int> level(static_cast<size_t>(w) * static_cast<size_t>(h));
  tbb::parallel_for(int32_t(0), h, [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x)
      level[static_cast<size_t>(y) * w + x] =
          brightness(&colour.pixels[static_cast<size_t>(y) * colour.pitch + 4 * x]);
  });

  Surface relief{w, h, colour.pitch,
                 std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(colour.pitch) * h])};
  const float scale = strength * 0.1f;
  tbb::parallel_for(int32_t(0), h, [&](int32_t y) {
    const int32_t up = y + 1 < h ? y + 1 : 0;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t right = x + 1 < w ? x + 1 : 0;
      const int here = level[static_cast<size_t>(y) * w + x];
      uint8_t* out = &relief.pixels[static_cast<size_t>(y) * relief.pitch + 4 * x];
      out[0] = slopeByte(here, level[static_cast<size_t>(y) * w + right], scale);
      out[1] = slopeByte(here, level[static_cast<size_t>(up) * w + x], scale);
      out[2] = out[3] = 255;
    }
  });
  return relief;
}

// The material takes the decoded pixels, and its relief map when it asks for one.
void attachTexture(Material& material, const DecodedTexture& colour) {
  material.texture.transparent = colour.transparent;
  if (material.reliefStrength > 0.0f)
    material.reliefTexture.surfaces.push_back(reliefOf(colour.surface, material.reliefStrength));
  material.texture.surfaces.push_back(colour.surface);
}

bool awaitsTexture(const Material& material) {
  return material.hasTexture && material.texture.surfaces.empty();
}

// What the cache says of the material's file; a file it refused leaves the material untextured.
TextureCache::Answer askForTexture(Material& material, TextureCache& textures) {
  TextureCache::Answer answer = textures.request(material.texture.path);
  if (answer.state == TextureCache::State::Refused) {
    material.hasTexture = false;
    material.texture.path.clear();
  }
  return answer;
}

// Gives the material its texture when the cache has it; true when the texture was attached.
bool takeTexture(Material& material, TextureCache& textures) {
  const TextureCache::Answer answer = askForTexture(material, textures);
  if (answer.state != TextureCache::State::Ready) return false;
  attachTexture(material, answer.texture);
  return true;
}

}  // namespace

bool Scene::AttachArrivedTextures() {
  if (!textures.takeArrivals()) return false;
  std::vector<size_t> exported;
  for (size_t i = 0; i < materials.size(); ++i) {
    if (awaitsTexture(materials[i]) && takeTexture(materials[i], textures) && i < ospMaterials.size())
      exported.push_back(i);
  }
  if (exported.empty()) return false;
  // The materials hold the pixels now, the cache need not: a block is then shared only where
  // materials share it, and a material that lifts its colours needs no copy of its own.
  textures.forgetDecoded();
  ExportArrivedTextures(exported);
  return true;
}

void RaytraceImpl::AppendMaterial(int32_t index, const char* name, const float color1[3],
                                  const float color2[3], const float color3[3], float diffuse,
                                  float spareValue, float reflection, int32_t glossiness,
                                  float refractionIndex, int32_t spareCount, float opacity,
                                  bool hasTexture, const char* texturePath, float reliefStrength,
                                  float luminance, bool spareFlag, const char* materialType,
                                  uint64_t materialId) {
  if (index > kMaxMaterialIndex) return;

  Material material;
  material.name = textOf(name);
  std::copy(color1, color1 + 3, material.color1);
  std::copy(color2, color2 + 3, material.color2);
  std::copy(color3, color3 + 3, material.color3);
  material.diffuse = diffuse;
  material.spareValue = spareValue;
  material.reflection = reflection;
  material.glossiness = static_cast<float>(glossiness);
  material.refractionIndex = refractionIndex;
  material.spareCount = static_cast<float>(spareCount);
  material.opacity = opacity;
  material.reliefStrength = reliefStrength;
  material.luminance = luminance;
  material.spareFlag = spareFlag;
  material.materialType = textOf(materialType);
  material.materialId = materialId;

  if (hasTexture) {
    material.hasTexture = true;
    material.texture.path = textOf(texturePath);
    // Even a file decoded by now is given to the material on the rendering thread, before its
    // next pass: the relief map and the path tracer's texture of a large image take seconds,
    // which neither the host's call nor the preparation may hold the main thread for.
    if (askForTexture(material, scene_.textures).state == TextureCache::State::Ready)
      scene_.textures.announceArrival();
  }

  std::vector<Material>& materials = scene_.materials;
  if (index < 0) {
    materials.push_back(std::move(material));
    return;
  }
  const auto slot = static_cast<size_t>(index);
  if (materials.size() <= slot) materials.resize(slot + 1);
  materials[slot] = std::move(material);
}

}  // namespace engine
