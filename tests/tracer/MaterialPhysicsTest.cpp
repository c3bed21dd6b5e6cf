// Materials against analytic results: energy conservation in a white furnace, texture
// decoding seen through the first-hit albedo, and the colour light picks up through glass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = 16;

struct Image {
  std::vector<float> values;
  int stride = 4;  // floats per pixel: RGBA colour, RGB albedo
  // Mean of one channel over the central square of side `side`.
  float centreMean(int channel, int side) const {
    double sum = 0;
    const int from = (kSize - side) / 2;
    for (int y = from; y < from + side; ++y)
      for (int x = from; x < from + side; ++x)
        sum += values[size_t(stride) * (size_t(y) * kSize + x) + size_t(channel)];
    return float(sum / (side * side));
  }
};

Image render(OSPWorld world, OSPCamera camera, OSPRenderer renderer, int frames,
             OSPFrameBufferChannel channel = OSP_FB_COLOR) {
  Handle fb(ospNewFrameBuffer(kSize, kSize, OSP_FB_RGBA32F,
                              OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_ALBEDO));
  renderFrames(fb, renderer, camera, world, frames);
  const auto* p = static_cast<const float*>(ospMapFrameBuffer(fb, channel));
  const int stride = channel == OSP_FB_ALBEDO ? 3 : 4;
  Image image{std::vector<float>(p, p + size_t(stride) * kSize * kSize), stride};
  ospUnmapFrameBuffer(p, fb);
  return image;
}

using Setup = std::function<void(OSPMaterial)>;

// A unit sphere filling the centre of the view inside a sky of red radiance 1 (by default a
// uniform one): whatever the sphere does with the light, it cannot send back more than 1.
// lightSamples 0 leaves the sky to the BSDF's own rays.
float furnaceRadiance(const Setup& setup, int frames, OSPLight sky = nullptr,
                      int lightSamples = -1) {
  Handle sphere(newSphere({0, 0, 0}, 1.f, 48));
  Handle material(ospNewMaterial("principled"));
  setup(material);
  ospCommit(material);
  Handle instance(newInstance(sphere, material));
  Handle uniformSky(sky ? nullptr : newUniformHdri(1.f));
  Handle world(newWorld({instance}, {sky ? sky : uniformSky.get()}));
  Handle camera(newPerspective({0, 0, 4}, {0, 0, -1}, {0, 1, 0}, 20.f, 1.f));
  Handle renderer(newRenderer());
  ospSetInt(renderer, "maxPathLength", 40);
  ospSetInt(renderer, "roulettePathLength", 40);
  ospSetInt(renderer, "lightSamples", lightSamples);
  ospCommit(renderer);
  return render(world, camera, renderer, frames).centreMean(0, 8);
}

// The square from (-1, -1) to (1, 1) in the plane z = 0, facing +z, with texture coordinates
// 0..1 along x and y.
OSPGeometry newTexturedSquare() {
  OSPGeometry quad = ospNewGeometry("mesh");
  setCopiedArray(quad, "vertex.position", OSP_VEC3F,
                 std::vector<float>{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 4);
  setCopiedArray(quad, "vertex.texcoord", OSP_VEC2F, std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}, 4);
  setCopiedArray(quad, "index", OSP_VEC3UI, std::vector<uint32_t>{0, 1, 2, 0, 2, 3}, 2);
  ospCommit(quad);
  return quad;
}

// A large quad of `material` filling the view in front of a sky of radiance 1.
Image paneInSky(OSPMaterial material, int frames) {
  Handle quad(newQuad({{{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}}, {0, 0, 1}));
  Handle instance(newInstance(quad, material));
  Handle sky(newUniformHdri(1.f));
  Handle world(newWorld({instance}, {sky}));
  Handle camera(newPerspective({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 10.f, 1.f));
  Handle renderer(newRenderer());
  return render(world, camera, renderer, frames);
}

}  // namespace

TEST(MaterialPhysics, WhiteDiffuseSphereInAFurnaceReturnsTheSky) {
  const float L = furnaceRadiance([](OSPMaterial m) { ospSetVec3f(m, "baseColor", 1, 1, 1); }, 64);
  EXPECT_NEAR(L, 1.f, 0.01f);
}

TEST(MaterialPhysics, NoPrincipledMaterialReflectsMoreThanItReceives) {
  struct Case {
    const char* name;
    float roughness, metallic, transmission, coat;
    bool thin;
    float atLeast;  // single-scattering microfacets lose energy as they roughen
  };
  const Case cases[] = {
      {"mirror metal", 0.f, 1.f, 0.f, 0.f, false, 0.99f},
      {"rough metal", 0.4f, 1.f, 0.f, 0.f, false, 0.85f},
      {"very rough metal", 1.f, 1.f, 0.f, 0.f, false, 0.3f},
      {"smooth plastic", 0.f, 0.f, 0.f, 0.f, false, 0.95f},
      {"glossy plastic", 0.2f, 0.f, 0.f, 0.f, false, 0.95f},
      {"rough plastic", 0.7f, 0.f, 0.f, 0.f, false, 0.9f},
      {"coated rough plastic", 0.7f, 0.f, 0.f, 1.f, false, 0.9f},
      {"coated half metal", 0.3f, 0.5f, 0.f, 1.f, false, 0.85f},
      {"clear glass", 0.f, 0.f, 1.f, 0.f, false, 0.97f},
      {"frosted glass", 0.4f, 0.f, 1.f, 0.f, false, 0.8f},
      {"rough thin sheet", 0.4f, 0.f, 1.f, 0.f, true, 0.85f},
  };
  for (const Case& c : cases) {
    const float L = furnaceRadiance(
        [&](OSPMaterial m) {
          ospSetVec3f(m, "baseColor", 1, 1, 1);
          ospSetFloat(m, "ior", 1.5f);
          ospSetFloat(m, "roughness", c.roughness);
          ospSetFloat(m, "metallic", c.metallic);
          ospSetFloat(m, "transmission", c.transmission);
          ospSetFloat(m, "coat", c.coat);
          ospSetBool(m, "thin", c.thin);
        },
        256);  // rough lobes made up for their losses carry a few percent of noise at 32
    EXPECT_LE(L, 1.01f) << c.name;
    // White and absorbing nothing: a lobe that loses more than its microfacets' shadowing
    // explains is a bug.
    EXPECT_GT(L, c.atLeast) << c.name;
  }
}

// A single-scattering microfacet lobe loses the light that meets a second facet, two thirds of
// it for a white metal at roughness one. Made up for, every rough white lobe returns nearly
// all it receives, and a coloured metal returns no more than its colour allows.
TEST(MaterialPhysics, RoughLobesMakeUpForLightScatteredBetweenFacets) {
  struct Case {
    const char* name;
    float roughness, metallic, coat, colour;
    bool thin;
    float atLeast, atMost;
  };
  const Case cases[] = {
      {"metal, roughness 0.5", 0.5f, 1.f, 0.f, 1.f, false, 0.97f, 1.01f},
      {"metal, roughness 0.75", 0.75f, 1.f, 0.f, 1.f, false, 0.96f, 1.01f},
      {"metal, roughness 1", 1.f, 1.f, 0.f, 1.f, false, 0.95f, 1.01f},
      {"grey metal, roughness 1", 1.f, 1.f, 0.f, 0.5f, false, 0.22f, 0.5f},
      {"plastic, roughness 1", 1.f, 0.f, 0.f, 1.f, false, 0.95f, 1.01f},
      {"coated metal, roughness 1", 1.f, 1.f, 1.f, 1.f, false, 0.95f, 1.01f},
      {"thin sheet, roughness 0.7", 0.7f, 0.f, 0.f, 1.f, true, 0.95f, 1.01f},
  };
  for (const Case& c : cases) {
    const float L = furnaceRadiance(
        [&](OSPMaterial m) {
          ospSetVec3f(m, "baseColor", c.colour, c.colour, c.colour);
          ospSetFloat(m, "ior", 1.5f);
          ospSetFloat(m, "roughness", c.roughness);
          ospSetFloat(m, "metallic", c.metallic);
          ospSetFloat(m, "coat", c.coat);
          ospSetFloat(m, "coatRoughness", c.roughness);
          ospSetFloat(m, "transmission", c.thin ? 1.f : 0.f);
          ospSetBool(m, "thin", c.thin);
        },
        256);
    EXPECT_GE(L, c.atLeast) << c.name;
    EXPECT_LE(L, c.atMost) << c.name;
  }
}

// Through the ALBEDO channel a plain diffuse quad shows its base colour map exactly, so the
// decoding of each texel format is seen without noise.
TEST(MaterialPhysics, TextureFormatsDecodeToLinearColour) {
  struct Case {
    const char* name;
    OSPTextureFormat format;
    float expected;
  };
  const float srgbMid = std::pow((128.f / 255.f + 0.055f) / 1.055f, 2.4f);
  const Case cases[] = {
      {"linear 8-bit", OSP_TEXTURE_RGBA8, 128.f / 255.f},
      {"sRGB 8-bit", OSP_TEXTURE_SRGBA, srgbMid},
      {"float", OSP_TEXTURE_RGBA32F, 0.3f},
  };
  for (const Case& c : cases) {
    Handle texture(ospNewTexture("texture2d"));
    ospSetUInt(texture, "format", c.format);
    if (c.format == OSP_TEXTURE_RGBA32F) {
      setCopiedArray(texture, "data", OSP_VEC4F, std::vector<float>{0.3f, 0.3f, 0.3f, 1.f}, 1, 1);
    } else {
      setCopiedArray(texture, "data", OSP_VEC4UC, std::vector<uint8_t>{128, 128, 128, 255}, 1, 1);
    }
    ospCommit(texture);
    Handle material(ospNewMaterial("principled"));
    ospSetVec3f(material, "baseColor", 1, 1, 1);
    ospSetObject(material, "map_baseColor", texture);
    ospCommit(material);
    Handle quad(newQuad({{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}}, {0, 0, 1}));
    Handle instance(newInstance(quad, material));
    Handle world(newWorld({instance}, {}));
    Handle camera(newPerspective({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 30.f, 1.f));
    Handle renderer(newRenderer());
    const Image albedo = render(world, camera, renderer, 1, OSP_FB_ALBEDO);
    EXPECT_NEAR(albedo.centreMean(0, 8), c.expected, 2e-3f) << c.name;
  }
}

// A clear thin pane in front of a sky of radiance 1: the camera sees the sky through it tinted
// by the transmission colour, plus the sky behind the camera reflected by both faces.
TEST(MaterialPhysics, ThinPanePassesLightWithItsTransmissionColour) {
  const float f = std::pow((1.5f - 1.f) / (1.5f + 1.f), 2.f);
  const float reflected = 2.f * f / (1.f + f);
  const float colour[3] = {1.f, 0.5f, 0.25f};
  Handle material(ospNewMaterial("principled"));
  ospSetFloat(material, "transmission", 1.f);
  ospSetBool(material, "thin", true);
  ospSetFloat(material, "ior", 1.5f);
  ospSetVec3f(material, "transmissionColor", colour[0], colour[1], colour[2]);
  ospCommit(material);
  const Image image = paneInSky(material, 64);
  for (int channel = 0; channel < 3; ++channel) {
    const float expected = (1.f - reflected) * colour[channel] + reflected;
    EXPECT_NEAR(image.centreMean(channel, 8), expected, 0.02f) << "channel " << channel;
  }
}

// A solid glass sphere bends the rays through it; a clear one absorbs nothing, so in front of
// a uniform sky it disappears, while its transmission colour tints it once in and out.
TEST(MaterialPhysics, SolidGlassTintsLightCrossingItOnce) {
  const float L = furnaceRadiance(
      [](OSPMaterial m) {
        ospSetFloat(m, "transmission", 1.f);
        ospSetFloat(m, "ior", 1.5f);
        ospSetVec3f(m, "transmissionColor", 0.25f, 0.25f, 0.25f);
      },
      64);
  // Straight through the centre: about 4% reflected from the sky behind the camera, the rest
  // tinted by 0.25 once.
  EXPECT_GT(L, 0.25f);
  EXPECT_LT(L, 0.45f);
}

TEST(MaterialPhysics, LuminousSurfaceEmitsAndLetsItsTransparencyThrough) {
  Handle material(ospNewMaterial("luminous"));
  ospSetVec3f(material, "color", 1.f, 0.5f, 0.f);
  ospSetFloat(material, "intensity", 2.f);
  ospSetFloat(material, "transparency", 0.25f);
  ospCommit(material);
  const Image image = paneInSky(material, 4);
  // Emission 0.75 x 2 x colour, plus a quarter of the sky behind.
  EXPECT_NEAR(image.centreMean(0, 8), 0.75f * 2.f + 0.25f, 1e-3f);
  EXPECT_NEAR(image.centreMean(1, 8), 0.75f * 1.f + 0.25f, 1e-3f);
  EXPECT_NEAR(image.centreMean(2, 8), 0.25f, 1e-3f);
}

// A relief map tilts the shading normal by its slopes (stored around 128) times "normal": a
// white diffuse quad under a light from straight ahead then shows the cosine of the tilt.
TEST(MaterialPhysics, ReliefMapTiltsTheShadingNormalBySlopeTimesStrength) {
  struct Case {
    const char* name;
    uint8_t xSlope;
    float strength;
  };
  const Case cases[] = {{"flat", 128, 1.f}, {"sloped", 191, 1.f}, {"sloped, doubled", 191, 2.f},
                        {"sloped, negative", 65, 1.f}};
  for (const Case& c : cases) {
    Handle relief(ospNewTexture("texture2d"));
    ospSetUInt(relief, "format", OSP_TEXTURE_RGBA8);
    setCopiedArray(relief, "data", OSP_VEC4UC, std::vector<uint8_t>{c.xSlope, 128, 255, 255}, 1, 1);
    ospCommit(relief);
    Handle material(ospNewMaterial("principled"));
    ospSetVec3f(material, "baseColor", 1, 1, 1);
    ospSetObject(material, "map_normal", relief);
    ospSetFloat(material, "normal", c.strength);
    ospCommit(material);
    Handle quad(newTexturedSquare());
    Handle instance(newInstance(quad, material));
    Handle light(ospNewLight("distant"));
    ospSetVec3f(light, "direction", 0, 0, -1);
    ospSetFloat(light, "intensity", 3.14159265f);
    ospCommit(light);
    Handle world(newWorld({instance}, {light}));
    Handle camera(newPerspective({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 20.f, 1.f));
    Handle renderer(newRenderer());
    ospSetInt(renderer, "maxPathLength", 1);
    ospCommit(renderer);
    const float slope = (2.f * float(c.xSlope) / 255.f - 1.f) * c.strength;
    EXPECT_NEAR(render(world, camera, renderer, 1).centreMean(0, 4), 1.f / std::sqrt(1.f + slope * slope),
                1e-3f)
        << c.name;
  }
}

// The renderer's mip-map bias picks the level of every texture's pyramid: a black and white
// 2 x 2 checker averages to grey one level up, and a fraction blends the two levels.
TEST(MaterialPhysics, MipMapBiasSelectsTheTexturePyramidLevel) {
  Handle checker(ospNewTexture("texture2d"));
  ospSetUInt(checker, "format", OSP_TEXTURE_RGBA8);
  ospSetUInt(checker, "filter", OSP_TEXTURE_FILTER_NEAREST);
  setCopiedArray(checker, "data", OSP_VEC4UC,
                 std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255},
                 2, 2);
  ospCommit(checker);
  Handle material(ospNewMaterial("principled"));
  ospSetVec3f(material, "baseColor", 1, 1, 1);
  ospSetObject(material, "map_baseColor", checker);
  ospCommit(material);
  Handle quad(newTexturedSquare());
  Handle instance(newInstance(quad, material));
  Handle world(newWorld({instance}, {}));
  // The view covers the quad's lower-left texel (black) around texture coordinate (0.25, 0.25).
  Handle camera(newPerspective({-0.5f, -0.5f, 1}, {0, 0, -1}, {0, 1, 0}, 10.f, 1.f));
  struct Case {
    float bias, expected;
  };
  for (const Case& c : {Case{-1.f, 0.f}, Case{0.f, 0.f}, Case{0.5f, 0.25f}, Case{1.f, 0.5f},
                        Case{4.f, 0.5f}}) {
    Handle renderer(newRenderer());
    ospSetFloat(renderer, "mipMapBias", c.bias);
    ospCommit(renderer);
    EXPECT_NEAR(render(world, camera, renderer, 1, OSP_FB_ALBEDO).centreMean(0, 8), c.expected, 1e-4f)
        << "bias " << c.bias;
  }
}

// A parameter removed from a committed material counts as never set at the next commit.
TEST(MaterialPhysics, RemovedParametersFallBackToTheirDefaults) {
  Handle material(ospNewMaterial("principled"));
  ospSetVec3f(material, "baseColor", 0.2f, 0.2f, 0.2f);
  ospSetFloat(material, "metallic", 1.f);
  ospCommit(material);
  Handle quad(newTexturedSquare());
  Handle instance(newInstance(quad, material));
  Handle world(newWorld({instance}, {}));
  Handle camera(newPerspective({0, 0, 2}, {0, 0, -1}, {0, 1, 0}, 20.f, 1.f));
  Handle renderer(newRenderer());
  EXPECT_NEAR(render(world, camera, renderer, 1, OSP_FB_ALBEDO).centreMean(0, 4), 0.2f, 1e-3f);
  ospRemoveParam(material, "baseColor");
  ospRemoveParam(material, "metallic");
  ospCommit(material);
  // The default: a diffuse 0.8 grey.
  EXPECT_NEAR(render(world, camera, renderer, 1, OSP_FB_ALBEDO).centreMean(0, 4), 0.8f, 1e-3f);
}


// Shadow rays cross a rough thin sheet along the straight line, carrying what its whole
// transmission lobe passes, while BSDF rays scatter through it. In a furnace the two must add
// up to what BSDF rays alone find, whatever density the sky draws its directions with: one
// drawn uniformly over the sphere (a sky of one colour), or one importance-sampled from a
// panorama of two texels (red alike, so the furnace still reads 1).
TEST(MaterialPhysics, RoughThinSheetReturnsTheSameLightWhicheverWayTheSkyIsSampled) {
  for (const float roughness : {0.7f, 1.f}) {
    const auto sheet = [&](OSPMaterial m) {
      ospSetVec3f(m, "baseColor", 1, 1, 1);
      ospSetFloat(m, "ior", 1.5f);
      ospSetFloat(m, "roughness", roughness);
      ospSetFloat(m, "transmission", 1.f);
      ospSetBool(m, "thin", true);
    };
    const float bsdfOnly = furnaceRadiance(sheet, 1024, nullptr, 0);
    const float uniformSky = furnaceRadiance(sheet, 1024);
    Handle panorama(newHdri({1, 1, 1, 1, 1, 0.5f, 1, 1}, 2, 1, OSP_TEXTURE_FILTER_LINEAR, true));
    const float panoramaSky = furnaceRadiance(sheet, 1024, panorama);
    EXPECT_NEAR(bsdfOnly, 1.f, 0.01f) << "roughness " << roughness;
    EXPECT_NEAR(uniformSky, bsdfOnly, 0.012f) << "roughness " << roughness;
    EXPECT_NEAR(panoramaSky, bsdfOnly, 0.012f) << "roughness " << roughness;
  }
}
