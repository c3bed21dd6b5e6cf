// Rendering: accumulation converges to analytic radiance, the feature channels hold the first
// hit, image operations leave the accumulation alone, and frames run asynchronously.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <utility>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = FloorScene::kSize;
constexpr float kHeight = FloorScene::kHeight;

// A sky of two colours, so that a frame of the open floor is a noisy estimate: under a sky of
// one colour the floor's BSDF rays find the sky exactly.
OSPLight newTwoColourSky() {
  return newHdri({1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 1}, 1, 2, OSP_TEXTURE_FILTER_LINEAR, true);
}

}  // namespace

TEST(Rendering, AccumulationConvergesToTheAnalyticRadiance) {
  constexpr float kPi = 3.14159265f;
  struct Case {
    const char* lighting;
    float albedo;
    float expected;
    int lightSamples = -1;  // one for every light
  };
  // A Lambertian floor reflects albedo x radiance under a uniform sky, and
  // albedo x irradiance / pi under a light from straight above.
  const Case cases[] = {
      {"sky 1", 0.5f, 0.5f},
      {"sky 1", 0.2f, 0.2f},
      {"sun, irradiance pi", 0.6f, 0.6f},
      {"sun disc of 10 degrees, irradiance pi", 0.6f, 0.6f},
      {"sky 1 and sun, irradiance pi", 0.3f, 0.6f},
      // One light sample picks one of the two lights at random.
      {"sky 1 and sun, irradiance pi", 0.3f, 0.6f, 1},
  };
  for (const Case& c : cases) {
    const std::string lighting = c.lighting;
    std::vector<Handle> lights;
    if (lighting.find("sky") == 0) lights.emplace_back(newUniformHdri(1.f));
    if (lighting.find("sun disc") != std::string::npos)
      lights.emplace_back(newDistantFromAbove(kPi, 10.f));
    else if (lighting.find("sun") != std::string::npos)
      lights.emplace_back(newDistantFromAbove(kPi, 0.f));
    std::vector<OSPLight> handles;
    for (const Handle& l : lights) handles.push_back(l.get());
    FloorScene scene(c.albedo, handles, OSP_FB_COLOR | OSP_FB_ACCUM);
    ospSetInt(scene.renderer, "lightSamples", c.lightSamples);
    ospCommit(scene.renderer);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 64);
    EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), c.expected, 0.02f * c.expected + 0.002f)
        << c.lighting << ", light samples " << c.lightSamples;
  }
}

// A sky of one colour is left to the BSDF rays of every vertex that continues its path, and
// counted in full where they meet it: an open floor then reads albedo x radiance in every pixel
// of the first frame, with no noise (light samples weighed against those rays would add some).
// A path's last vertex has no BSDF ray and samples the sky instead, so a path of one vertex
// still converges to the same.
TEST(Rendering, SkyOfOneColourIsFoundByBsdfRaysAndByTheLastVertex) {
  Handle sky(newUniformHdri(1.f));
  FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 1);
  const float* colour = scene.map(OSP_FB_COLOR);
  for (int i = 0; i < kSize * kSize; ++i) ASSERT_NEAR(colour[4 * i], 0.5f, 1e-5f) << "pixel " << i;

  ospSetInt(scene.renderer, "maxPathLength", 1);
  ospCommit(scene.renderer);
  ospResetAccumulation(scene.fb);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 64);
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), 0.5f, 0.01f);
}

// Importance sampling of a bright, small part of the sky must not bias the estimate: the floor
// converges to albedo x irradiance / pi, with the irradiance integrated band by band from the
// piecewise-constant (nearest-filtered) map.
TEST(Rendering, NonUniformSkyConvergesToItsIrradiance) {
  constexpr float kPi = 3.14159265f;
  constexpr int w = 8, h = 4;
  std::vector<float> texels(4 * w * h, 0.f);
  auto set = [&](int x, int y, float radiance) {
    for (int c = 0; c < 3; ++c) texels[4 * (y * w + x) + c] = radiance;
    texels[4 * (y * w + x) + 3] = 1.f;
  };
  for (int x = 0; x < w; ++x) {
    set(x, 0, 3.f);  // below the horizon: the floor never sees it
    set(x, 2, 1.f);
    set(x, 3, 0.5f);
  }
  set(5, 2, 40.f);
  set(1, 3, 10.f);
  // Rows 2 and 3 span elevations [0, pi/4] and [pi/4, pi/2]; a texel covers 2 pi / w of
  // azimuth, and the cosine-weighted solid angle of a band is dphi (sin^2 e1 - sin^2 e0) / 2.
  auto band = [&](float e0, float e1) {
    return (2.f * kPi / w) * 0.5f * (std::pow(std::sin(e1), 2.f) - std::pow(std::sin(e0), 2.f));
  };
  float irradiance = 0.f;
  for (int x = 0; x < w; ++x) {
    irradiance += texels[4 * (2 * w + x)] * band(0.f, kPi / 4.f);
    irradiance += texels[4 * (3 * w + x)] * band(kPi / 4.f, kPi / 2.f);
  }

  Handle sky(newHdri(texels, w, h, OSP_TEXTURE_FILTER_NEAREST, false));

  const float albedo = 0.5f;
  FloorScene scene(albedo, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 256);
  const float expected = albedo * irradiance / kPi;
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), expected, 0.02f * expected);
}

// A light 1 above the point the centre pixel sees: the floor's radiance there is
// albedo x irradiance / pi, with irradiance I / d^2 for a point or a uniform sphere of
// intensity I, and I / (d^2 + r^2) on the axis of a disc.
TEST(Rendering, SphereAndSpotLightsLightTheFloorBelowThem) {
  constexpr float kPi = 3.14159265f;
  struct Case {
    const char* name;
    const char* type;
    float radius;
    uint32_t quantity;
    float intensity;
    float directionY;  // spot only
    float irradiance;
  };
  const Case cases[] = {
      {"point", "sphere", 0.f, OSP_INTENSITY_QUANTITY_INTENSITY, 2.f, 0.f, 2.f},
      {"sphere", "sphere", 0.05f, OSP_INTENSITY_QUANTITY_INTENSITY, 2.f, 0.f, 2.f},
      {"point given by power", "sphere", 0.f, OSP_INTENSITY_QUANTITY_POWER, 8.f * kPi, 0.f, 2.f},
      // Power P at distance d: irradiance P / (4 pi d^2), radiance P / (4 pi^2 d^2).
      {"sphere given by power", "sphere", 0.1f, OSP_INTENSITY_QUANTITY_POWER, 8.f * kPi, 0.f, 2.f},
      {"spot down", "spot", 0.f, OSP_INTENSITY_QUANTITY_INTENSITY, 2.f, -1.f, 2.f},
      {"spot up", "spot", 0.f, OSP_INTENSITY_QUANTITY_INTENSITY, 2.f, 1.f, 0.f},
      {"spot disc down", "spot", 0.05f, OSP_INTENSITY_QUANTITY_INTENSITY, 2.f, -1.f,
       2.f / (1.f + 0.05f * 0.05f)},
  };
  const float albedo = 0.5f;
  for (const Case& c : cases) {
    Handle light(ospNewLight(c.type));
    ospSetVec3f(light, "position", 0, 1, 0);
    ospSetFloat(light, "radius", c.radius);
    ospSetUInt(light, "intensityQuantity", c.quantity);
    ospSetFloat(light, "intensity", c.intensity);
    ospSetBool(light, "visible", 0);
    ospSetVec3f(light, "direction", 0, c.directionY, 0);
    ospSetFloat(light, "openingAngle", 60.f);
    ospCommit(light);
    FloorScene scene(albedo, {light}, OSP_FB_COLOR | OSP_FB_ACCUM);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 64);
    const float centre = scene.map(OSP_FB_COLOR)[4 * ((kSize / 2) * kSize + kSize / 2)];
    const float expected = albedo * c.irradiance / kPi;
    EXPECT_NEAR(centre, expected, 0.03f * expected + 1e-6f) << c.name;
  }
}

TEST(Rendering, ResetRestartsTheMean) {
  Handle sky(newUniformHdri(1.f));
  FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 8);
  // Darken the sky: without a reset the mean would remember the bright frames.
  Handle dim(newUniformHdri(0.1f));
  Handle darker(newWorld({}, {dim}));
  ospResetAccumulation(scene.fb);
  renderFrames(scene.fb, scene.renderer, scene.camera, darker, 1);
  // Nothing in the darker world: camera rays see the visible sky directly.
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), 0.1f, 1e-5f);
}

TEST(Rendering, FeatureChannelsHoldTheFirstHit) {
  Handle sky(newTwoColourSky());
  FloorScene scene(0.25f, {sky},
                   OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_DEPTH | OSP_FB_NORMAL | OSP_FB_ALBEDO |
                       OSP_FB_VARIANCE);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
  const float* depth = scene.map(OSP_FB_DEPTH);
  const float* normal = scene.map(OSP_FB_NORMAL);
  const float* albedo = scene.map(OSP_FB_ALBEDO);
  ASSERT_TRUE(depth && normal && albedo);
  const int centre = (kSize / 2) * kSize + kSize / 2;
  EXPECT_NEAR(depth[centre], kHeight, 1e-4f);
  // The corner pixel's ray leaves at the angle of the pixel's centre: depth = h / cos.
  const float t = std::tan(30.f * 3.14159265f / 180.f) * (2.f * 0.5f / kSize - 1.f);
  EXPECT_NEAR(depth[0], kHeight * std::sqrt(1.f + 2.f * t * t), 1e-3f);
  for (int i : {0, centre, kSize * kSize - 1}) {
    EXPECT_NEAR(normal[3 * i + 0], 0.f, 1e-5f);
    EXPECT_NEAR(normal[3 * i + 1], 1.f, 1e-5f);
    EXPECT_NEAR(normal[3 * i + 2], 0.f, 1e-5f);
    EXPECT_NEAR(albedo[3 * i + 0], 0.25f, 1e-5f);
    EXPECT_NEAR(albedo[3 * i + 2], 0.25f, 1e-5f);
  }
  const float variance = ospGetVariance(scene.fb);
  EXPECT_TRUE(std::isfinite(variance));
  EXPECT_GT(variance, 0.f);
}

// A committed mesh shares its arrays' storage instead of copying it, yet keeps what it was
// committed with: writing into its normal array afterwards changes nothing a frame sees until
// the mesh and what holds it are committed again.
TEST(Rendering, WritingIntoACommittedArrayWaitsForTheNextCommit) {
  Handle normals(ospNewData(OSP_VEC3F, 4));
  const auto fill = [&](float x, float y) {
    const std::vector<float> values = {x, y, 0, x, y, 0, x, y, 0, x, y, 0};
    Handle source(ospNewSharedData(values.data(), OSP_VEC3F, 4));
    ospCopyData(source, normals);
  };
  fill(0, 1);
  Handle mesh(newQuad({{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}, {0, 1, 0}));
  ospSetObject(mesh, "vertex.normal", normals);
  ospCommit(mesh);
  Handle camera(newPerspective({0, 1, 0}, {0, -1, 0}, {0, 0, -1}, 60.f, 1.f));
  Handle renderer(newRenderer(true));
  Handle fb(ospNewFrameBuffer(2, 2, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_NORMAL));
  const auto firstNormal = [&](OSPWorld world) {
    ospResetAccumulation(fb);
    ospRenderFrameBlocking(fb, renderer, camera, world);
    const float* normal = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_NORMAL));
    return std::vector<float>{normal[0], normal[1], normal[2]};
  };
  Handle committed(newWorld({Handle(newInstance(mesh, nullptr))}, {}));
  ASSERT_EQ(firstNormal(committed), (std::vector<float>{0, 1, 0}));

  // Tilted by 16 degrees: a smooth normal (one far steeper counts as averaged over a hard edge
  // and gives way to the face's own).
  fill(0.28f, 0.96f);
  EXPECT_EQ(firstNormal(committed), (std::vector<float>{0, 1, 0}));

  ospCommit(mesh);
  Handle recommitted(newWorld({Handle(newInstance(mesh, nullptr))}, {}));
  const std::vector<float> tilted = firstNormal(recommitted);
  EXPECT_NEAR(tilted[0], 0.28f, 1e-5f);
  EXPECT_NEAR(tilted[1], 0.96f, 1e-5f);
}

// The base colour map multiplies "baseColor" at the hit's texture coordinates: a two-texel
// map over a quad shows its left texel on the left half and its right texel on the right.
TEST(Rendering, BaseColourMapIsLookedUpAtTheTextureCoordinates) {
  Handle mesh(newQuad({{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}, {0, 1, 0}));
  setCopiedArray(mesh, "vertex.texcoord", OSP_VEC2F, std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}, 4);
  ospCommit(mesh);
  Handle texture(ospNewTexture("texture2d"));
  ospSetUInt(texture, "format", OSP_TEXTURE_RGBA8);
  ospSetUInt(texture, "filter", OSP_TEXTURE_FILTER_NEAREST);
  setCopiedArray(texture, "data", OSP_VEC4UC, std::vector<uint8_t>{51, 51, 51, 255, 255, 0, 0, 255},
                 2, 1);
  ospCommit(texture);
  Handle material(ospNewMaterial("principled"));
  ospSetVec3f(material, "baseColor", 0.5f, 0.5f, 0.5f);
  ospSetObject(material, "map_baseColor", texture);
  ospCommit(material);
  Handle instance(newInstance(mesh, material));
  Handle world(newWorld({instance}, {}));
  // Looking down with +x to the right of the image.
  Handle camera(newPerspective({0, 1, 0}, {0, -1, 0}, {0, 0, -1}, 60.f, 1.f));
  Handle renderer(newRenderer(true));
  Handle fb(ospNewFrameBuffer(4, 4, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ALBEDO));
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* albedo = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_ALBEDO));
  const int left = 1 * 4 + 0, right = 1 * 4 + 3;
  EXPECT_NEAR(albedo[3 * left + 0], 0.5f * 0.2f, 1e-5f);
  EXPECT_NEAR(albedo[3 * left + 1], 0.5f * 0.2f, 1e-5f);
  EXPECT_NEAR(albedo[3 * right + 0], 0.5f, 1e-5f);
  EXPECT_NEAR(albedo[3 * right + 1], 0.f, 1e-5f);
}

TEST(Rendering, EmissiveSurfaceShowsItsRadiance) {
  Handle mesh(newQuad({{{-9, 0, -9}, {9, 0, -9}, {9, 0, 9}, {-9, 0, 9}}}, {0, 1, 0}));
  Handle material(ospNewMaterial("principled"));
  ospSetVec3f(material, "baseColor", 0.f, 0.f, 0.f);
  ospSetVec3f(material, "emissiveColor", 1.f, 0.5f, 0.25f);
  ospSetFloat(material, "intensity", 2.f);
  ospCommit(material);
  Handle instance(newInstance(mesh, material));
  Handle world(newWorld({instance}, {}));
  Handle camera(newPerspective({0, 1, 0}, {0, -1, 0}, {0, 0, 1}, 60.f, 1.f));
  Handle renderer(newRenderer());
  Handle fb(ospNewFrameBuffer(4, 4, OSP_FB_RGBA32F, OSP_FB_COLOR));
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  EXPECT_FLOAT_EQ(color[4 * 5 + 0], 2.f);
  EXPECT_FLOAT_EQ(color[4 * 5 + 1], 1.f);
  EXPECT_FLOAT_EQ(color[4 * 5 + 2], 0.5f);
}

TEST(Rendering, ImageOperationsProcessAColourCopyAndLeaveAccumulationAlone) {
  Handle sky(newUniformHdri(1.f));
  FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  Handle toneMapper(ospNewImageOperation("tonemapper"));
  ospSetFloat(toneMapper, "exposure", 4.f);
  ospCommit(toneMapper);
  ospSetObjectAsData(scene.fb, "imageOperation", OSP_IMAGE_OPERATION, toneMapper);
  ospCommit(scene.fb);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 16);
  const float accumulated = scene.meanRed(OSP_FB_ACCUM);
  EXPECT_NEAR(accumulated, 0.5f, 0.03f);  // still the unprocessed mean after 16 processed frames
  EXPECT_GT(std::abs(scene.meanRed(OSP_FB_COLOR) - accumulated), 0.05f);

  ospRemoveParam(scene.fb, "imageOperation");
  ospCommit(scene.fb);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 1);
  EXPECT_FLOAT_EQ(scene.meanRed(OSP_FB_COLOR), scene.meanRed(OSP_FB_ACCUM));
}

TEST(Rendering, FramesAreReproducible) {
  Handle sky(newTwoColourSky());
  FloorScene a(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  FloorScene b(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(a.fb, a.renderer, a.camera, a.world, 3);
  renderFrames(b.fb, b.renderer, b.camera, b.world, 3);
  const float* ca = a.map(OSP_FB_COLOR);
  const float* cb = b.map(OSP_FB_COLOR);
  EXPECT_TRUE(std::equal(ca, ca + 4 * kSize * kSize, cb));
  // And not constant: the frames really are noisy estimates.
  EXPECT_NE(ca[0], ca[4 * 7]);
}

TEST(Rendering, RenderFrameReturnsAFutureThatCompletes) {
  Handle sky(newUniformHdri(1.f));
  FloorScene scene(0.5f, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  OSPFuture future = ospRenderFrame(scene.fb, scene.renderer, scene.camera, scene.world);
  ASSERT_NE(future, nullptr);
  ospWait(future, OSP_TASK_FINISHED);
  EXPECT_TRUE(ospIsReady(future, OSP_TASK_FINISHED));
  EXPECT_GE(ospGetTaskDuration(future), 0.f);
  ospRelease(future);
  EXPECT_GT(scene.meanRed(OSP_FB_COLOR), 0.f);
}

// A slanted edge of a black quad against a white sky, seen through the box pixel filter: each
// edge pixel converges to the share of its area the sky covers. Sub-pixel positions that follow
// a low-discrepancy sequence over the passes are within 0.045 (RMS) after sixteen passes;
// random ones are still off by 0.08.
TEST(Rendering, EdgePixelsConvergeToTheirCoverageWithinFewPasses) {
  constexpr int kPixels = 24, kPasses = 16;
  const float tanHalf = std::tan(30.f * 3.14159265f / 180.f);
  // In the plane z = -1 the quad covers x < kOffset + kSlope * y.
  constexpr float kOffset = 0.05f, kSlope = 0.3f;
  Handle quad(newQuad({{{-10.f, -10.f, -1.f},
                        {kOffset - 10.f * kSlope, -10.f, -1.f},
                        {kOffset + 10.f * kSlope, 10.f, -1.f},
                        {-10.f, 10.f, -1.f}}},
                      {0.f, 0.f, 1.f}));
  Handle black(newDiffuse(0.f, 0.f, 0.f));
  Handle instance(newInstance(quad, black));
  Handle sky(newUniformHdri(1.f));
  Handle world(newWorld({instance.get()}, {sky.get()}));
  Handle camera(newPerspective({0.f, 0.f, 0.f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, 60.f, 1.f));
  Handle renderer(newRenderer());
  ospSetUInt(renderer, "pixelFilter", 1);
  ospCommit(renderer);
  Handle fb(ospNewFrameBuffer(kPixels, kPixels, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
  renderFrames(fb, renderer, camera, world, kPasses);

  // The sky's share of each pixel, from a fine grid over its area.
  auto skyShare = [&](int px, int py) {
    constexpr int kGrid = 64;
    int open = 0;
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) {
        const float x = tanHalf * (2.f * (float(px) + (float(i) + 0.5f) / kGrid) / kPixels - 1.f);
        const float y = tanHalf * (2.f * (float(py) + (float(j) + 0.5f) / kGrid) / kPixels - 1.f);
        open += x >= kOffset + kSlope * y;
      }
    return float(open) / float(kGrid * kGrid);
  };
  const auto* colour = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  double squares = 0.0;
  int edgePixels = 0;
  for (int py = 0; py < kPixels; ++py)
    for (int px = 0; px < kPixels; ++px) {
      const float expected = skyShare(px, py);
      if (expected <= 0.02f || expected >= 0.98f) continue;
      const float error = colour[4 * (py * kPixels + px)] - expected;
      squares += double(error) * double(error);
      ++edgePixels;
    }
  ospUnmapFrameBuffer(colour, fb);
  ASSERT_GE(edgePixels, kPixels);
  EXPECT_LT(std::sqrt(squares / edgePixels), 0.06) << edgePixels << " edge pixels";
}

// Primary-only frames shade a mesh without vertex attributes by its faces: two such quads side
// by side, one seen from the front and one from the back, each show their own base colour in
// the ALBEDO channel and a normal facing the camera, however the lanes of a packet mix them.
TEST(Rendering, PrimaryFramesShadePlainMeshesByTheirOwnMaterialAndFace) {
  const auto plainQuad = [](float x0, float x1, bool facingUp) {
    OSPGeometry mesh = ospNewGeometry("mesh");
    setCopiedArray(mesh, "vertex.position", OSP_VEC3F,
                   std::vector<float>{x0, 0, -1, x1, 0, -1, x1, 0, 1, x0, 0, 1}, 4);
    // Counter-clockwise seen from above faces up.
    setCopiedArray(mesh, "index", OSP_VEC3UI,
                   facingUp ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2}
                            : std::vector<uint32_t>{0, 1, 2, 0, 2, 3},
                   2);
    ospCommit(mesh);
    return mesh;
  };
  Handle leftMesh(plainQuad(-1, 0, true)), rightMesh(plainQuad(0, 1, false));
  Handle red(newDiffuse(1, 0, 0)), green(newDiffuse(0, 1, 0));
  Handle left(newInstance(leftMesh, red)), right(newInstance(rightMesh, green));
  Handle world(newWorld({left, right}, {}));
  // Looking down with +x to the right of the image.
  Handle camera(newPerspective({0, 1, 0}, {0, -1, 0}, {0, 0, -1}, 60.f, 1.f));
  Handle renderer(newRenderer(true));
  Handle fb(ospNewFrameBuffer(4, 4, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ALBEDO | OSP_FB_NORMAL));
  ospRenderFrameBlocking(fb, renderer, camera, world);
  const float* albedo = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_ALBEDO));
  const float* normal = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_NORMAL));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int i = 3 * (y * 4 + x);
      const bool onLeft = x < 2;
      EXPECT_EQ(albedo[i + 0], onLeft ? 1.f : 0.f) << x << ", " << y;
      EXPECT_EQ(albedo[i + 1], onLeft ? 0.f : 1.f) << x << ", " << y;
      EXPECT_NEAR(normal[i + 1], 1.f, 1e-6f) << x << ", " << y;
    }
  }
}

// A primary frame writes each pixel from its own camera ray, also where the frame's edge cuts
// through a packet of 4 x 4 pixels: over a floor seen from straight above, every pixel's depth
// is the distance along its pixel centre's ray, and its colour the floor's albedo times the
// cosine of that ray (height over distance), in the first frame and as the mean of several.
TEST(Rendering, PrimaryFramesWriteEveryPixelFromItsOwnRay) {
  constexpr float kHeight = 2.f, kFovy = 60.f, kAlbedo = 0.5f;
  Handle mesh(newQuad({{{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}}}, {0, 1, 0}));
  Handle grey(newDiffuse(kAlbedo, kAlbedo, kAlbedo));
  Handle world(newWorld({Handle(newInstance(mesh, grey))}, {}));
  Handle renderer(newRenderer(true));
  const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {7, 9}, {18, 13}};
  for (const auto& [width, height] : sizes) {
    const float aspect = float(width) / float(height);
    Handle camera(newPerspective({0, kHeight, 0}, {0, -1, 0}, {0, 0, -1}, kFovy, aspect));
    Handle fb(ospNewFrameBuffer(width, height, OSP_FB_RGBA32F,
                                OSP_FB_COLOR | OSP_FB_ACCUM | OSP_FB_DEPTH));
    const float tanHalf = std::tan(0.5f * kFovy * 3.14159265f / 180.f);
    for (int frames = 1; frames <= 3; frames += 2) {
      ospResetAccumulation(fb);
      renderFrames(fb, renderer, camera, world, frames);
      const auto* color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
      const auto* depth = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_DEPTH));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const float u = (2.f * (float(x) + 0.5f) / float(width) - 1.f) * tanHalf * aspect;
          const float v = (2.f * (float(y) + 0.5f) / float(height) - 1.f) * tanHalf;
          const float distance = kHeight * std::sqrt(1.f + u * u + v * v);
          const int i = y * width + x;
          EXPECT_NEAR(depth[i], distance, 1e-4f * distance)
              << width << " x " << height << " at " << x << ", " << y;
          EXPECT_NEAR(color[4 * i], kAlbedo * kHeight / distance, 1e-5f)
              << width << " x " << height << " at " << x << ", " << y << " after " << frames;
        }
      }
      ospUnmapFrameBuffer(depth, fb);
      ospUnmapFrameBuffer(color, fb);
    }
  }
}

// Every pixel keeps its own path however the kernel groups the paths still going at each bounce
// into packets: stripes two pixels wide of a white floor (paths that bounce once, then escape),
// a black floor (paths that end at their first hit) and no floor (camera rays that escape) each
// converge to their own radiance under a uniform sky, pixel by pixel, across partly covered
// tiles. A path traced into another pixel's lane shows as light on the black stripes.
TEST(Rendering, EveryPixelConvergesToItsOwnSurfaceWhateverItsNeighboursPathsDo) {
  constexpr int kWidth = 40, kHeight = 24, kStripe = 2;
  constexpr float kAlbedo = 0.8f, kCameraHeight = 1.f;
  const float halfWidth = kCameraHeight * std::tan(30.f * 3.14159265f / 180.f) * kWidth / kHeight;
  enum Kind { kWhite, kBlack, kGap };
  const auto kindOfColumn = [](int x) { return Kind(x / kStripe % 3); };
  std::vector<Handle> meshes, instances;
  Handle white(newDiffuse(kAlbedo, kAlbedo, kAlbedo)), black(newDiffuse(0, 0, 0));
  for (int x = 0; x < kWidth; x += kStripe) {
    if (kindOfColumn(x) == kGap) continue;
    const float x0 = -halfWidth + 2.f * halfWidth * float(x) / kWidth;
    const float x1 = -halfWidth + 2.f * halfWidth * float(x + kStripe) / kWidth;
    meshes.emplace_back(newQuad({{{x0, 0, -5}, {x0, 0, 5}, {x1, 0, 5}, {x1, 0, -5}}}, {0, 1, 0}));
    instances.emplace_back(
        newInstance(meshes.back(), kindOfColumn(x) == kWhite ? white.get() : black.get()));
  }
  std::vector<OSPInstance> handles;
  for (const Handle& i : instances) handles.push_back(i.get());
  Handle sky(newUniformHdri(1.f));
  Handle world(newWorld(handles, {sky.get()}));
  // Looking down with +x to the right of the image.
  Handle camera(newPerspective({0, kCameraHeight, 0}, {0, -1, 0}, {0, 0, -1}, 60.f,
                               float(kWidth) / kHeight));
  Handle renderer(newRenderer());
  ospSetUInt(renderer, "pixelFilter", 0);  // pixel centres: every pixel sees one stripe only
  ospCommit(renderer);
  Handle fb(ospNewFrameBuffer(kWidth, kHeight, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM));
  renderFrames(fb, renderer, camera, world, 64);
  const float* color = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_COLOR));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float red = color[4 * (y * kWidth + x)];
      switch (kindOfColumn(x)) {
        case kWhite: EXPECT_NEAR(red, kAlbedo, 0.1f) << x << ", " << y; break;
        case kBlack: EXPECT_EQ(red, 0.f) << x << ", " << y; break;
        case kGap: EXPECT_EQ(red, 1.f) << x << ", " << y; break;
      }
    }
  }
}
