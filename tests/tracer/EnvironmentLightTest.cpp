// The environment light's sampling pieces: the polynomial trigonometry against libm, the
// guided 2-D distribution against a plain search of its cumulative tables, and the light's
// samples, densities and radiance against each other and against its texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "core/FastMath.h"
#include "lights/Distribution2D.h"
#include "lights/HdriLight.h"
#include "lights/Light.h"
#include "texture/Texture2D.h"
#include "tracer/testkit/TestScene.h"

using namespace tracer;
using tracer_test::FloorScene;
using tracer_test::Handle;

namespace {

TEST(FastMath, SinCosAndAtan2StayWithinTheirBounds) {
  double sinError = 0, cosError = 0, atanError = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const float x = float(i) / 200000.f * 3.f * kPi;
    const SinCos t = fastSinCos(x);
    sinError = std::max(sinError, std::abs(double(t.sin) - std::sin(double(x))));
    cosError = std::max(cosError, std::abs(double(t.cos) - std::cos(double(x))));
  }
  for (int i = 0; i < 400000; ++i) {
    const double a = double(i) / 400000.0 * 2.0 * M_PI;
    const double r = 0.01 + double(i % 7);
    const float y = float(r * std::sin(a)), x = float(r * std::cos(a));
    atanError = std::max(atanError, std::abs(double(fastAtan2(y, x)) - std::atan2(double(y), x)));
  }
  EXPECT_LT(sinError, 5e-7);
  EXPECT_LT(cosError, 5e-7);
  EXPECT_LT(atanError, 5e-7);
  // atan2's signs on the axes, where the panorama's seam lies.
  EXPECT_FLOAT_EQ(fastAtan2(-0.f, -1.f), -kPi);
  EXPECT_FLOAT_EQ(fastAtan2(0.f, -1.f), kPi);
  EXPECT_FLOAT_EQ(fastAtan2(1.f, 0.f), kPi / 2.f);
  EXPECT_FLOAT_EQ(fastAtan2(-1.f, 0.f), -kPi / 2.f);
  EXPECT_EQ(fastAtan2(0.f, 0.f), 0.f);
}

// Inversion of the cumulative tables by bisection over a whole row, as a reference.
vec2f bisectionSample(const std::vector<float>& weights, int w, int h, vec2f u) {
  std::vector<double> rowSums(size_t(h), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rowSums[size_t(y)] += weights[size_t(y) * w + x];
  const auto invert = [](const std::vector<double>& cells, double at, int& index) {
    std::vector<double> cdf(cells.size() + 1, 0.0);
    std::partial_sum(cells.begin(), cells.end(), cdf.begin() + 1);
    const double target = at * cdf.back();
    index = int(std::upper_bound(cdf.begin() + 1, cdf.end(), target) - cdf.begin()) - 1;
    index = std::clamp(index, 0, int(cells.size()) - 1);
    return (double(index) + (target - cdf[size_t(index)]) / cells[size_t(index)]) /
           double(cells.size());
  };
  int row = 0, column = 0;
  const double v = invert(rowSums, u.y, row);
  const std::vector<double> rowCells(weights.begin() + size_t(row) * w,
                                     weights.begin() + size_t(row + 1) * w);
  return {float(invert(rowCells, u.x, column)), float(v)};
}

// Grids where the guide's steps hold many cells or none: a sky with a sun, empty cells, a
// single lit cell, one row.
TEST(Distribution2D, SamplesTheCellsABisectionFindsAndItsDensityIntegratesToOne) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<float> weights;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  std::vector<float> sky(64 * 32);
  for (float& x : sky) x = 1e-3f + uniform(rng);
  sky[20 * 64 + 40] = 5e4f;  // a sun far brighter than the rest together
  std::vector<float> holes(16 * 8);
  for (size_t i = 0; i < holes.size(); ++i) holes[i] = i % 3 == 0 ? 0.f : 1.f + float(i % 5);
  std::vector<float> single(8 * 8, 0.f);
  single[27] = 2.f;
  const Case cases[] = {{"sky with sun", 64, 32, sky},
                        {"empty cells", 16, 8, holes},
                        {"one lit cell", 8, 8, single},
                        {"one row", 5, 1, {1.f, 0.f, 3.f, 0.5f, 2.f}}};
  for (const Case& c : cases) {
    const Distribution2D d(c.weights, c.w, c.h);
    double meanDensity = 0.0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        meanDensity += d.pdf({(float(x) + 0.5f) / float(c.w), (float(y) + 0.5f) / float(c.h)});
    EXPECT_NEAR(meanDensity / double(c.w * c.h), 1.0, 1e-5) << c.name;
    for (int i = 0; i < 20000; ++i) {
      const vec2f u{uniform(rng), uniform(rng)};
      float pdf = 0.f;
      const vec2f p = d.sample(u, pdf);
      const vec2f expected = bisectionSample(c.weights, c.w, c.h, u);
      ASSERT_NEAR(p.x, expected.x, 2e-4f) << c.name << " u " << u.x << "," << u.y;
      ASSERT_NEAR(p.y, expected.y, 2e-4f) << c.name << " u " << u.x << "," << u.y;
      ASSERT_GT(pdf, 0.f) << c.name;
      ASSERT_EQ(pdf, d.pdf(p)) << c.name;
    }
  }
}

std::shared_ptr<const Light> lightOf(OSPLight handle) {
  return dynamic_cast<LightObject*>(handle)->state();
}

// A panorama of noise and a small bright sun, or of one colour (drawn uniformly over the
// sphere instead of through importance tables); read bilinearly or by nearest texel.
struct Panorama {
  static constexpr int kWidth = 48, kHeight = 24;
  std::vector<float> texels;
  explicit Panorama(bool singleColor) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(0.1f, 1.f);
    texels.resize(size_t(4) * kWidth * kHeight);
    const float color[4] = {0.3f, 0.6f, 0.9f, 1.f};
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = singleColor ? color[i % 4] : i % 4 == 3 ? 1.f : uniform(rng);
    if (singleColor) return;
    const size_t sun = size_t(4) * (17 * kWidth + 30);
    texels[sun] = texels[sun + 1] = texels[sun + 2] = 300.f;
  }
};

// Which face of the cube around the unit sphere a direction passes: 0 to 5 for +x, -x, +y,...
int cubeFace(vec3f d) {
  const float ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  if (ax >= ay && ax >= az) return d.x >= 0.f ? 0 : 1;
  if (ay >= az) return d.y >= 0.f ? 2 : 3;
  return d.z >= 0.f ? 4 : 5;
}

// The mapping from direction to panorama coordinates the light defines (azimuth from
// "direction" toward right, elevation toward "up"), in double precision.
vec2f panoramaCoordinates(vec3f d, vec3f forward, vec3f right, vec3f up) {
  const double azimuth = std::atan2(double(dot(d, right)), double(dot(d, forward)));
  const double elevation = std::asin(std::clamp(double(dot(d, up)), -1.0, 1.0));
  return {float(azimuth / (2.0 * M_PI) + 0.5), float(elevation / M_PI + 0.5)};
}

TEST(EnvironmentLight, SamplesAgreeWithEvaluationAndTheTextureAndTheDensityIntegratesToOne) {
  for (int variant = 0; variant < 3; ++variant) {
    const Panorama panorama(variant == 2);
    const OSPTextureFilter filter =
        variant == 1 ? OSP_TEXTURE_FILTER_NEAREST : OSP_TEXTURE_FILTER_LINEAR;
    SCOPED_TRACE(variant == 0 ? "linear" : variant == 1 ? "nearest" : "single colour");
    Handle sky(tracer_test::newHdri(panorama.texels, Panorama::kWidth, Panorama::kHeight, filter,
                                    true));
    // A tilted frame, so that the light's own axes are used.
    ospSetVec3f(sky, "up", 0.f, 0.8f, 0.6f);
    ospSetVec3f(sky, "direction", 1.f, 0.f, 0.f);
    ospSetFloat(sky, "intensity", 2.f);
    ospCommit(sky);
    const auto light = lightOf(sky);
    ASSERT_TRUE(light);
    const auto* texture =
        dynamic_cast<LightObject*>(sky.get())->committedParams().get<Texture2D>("map");
    ASSERT_TRUE(texture);
    const auto map = texture->state();
    const vec3f forward{1, 0, 0}, up = normalize(vec3f{0.f, 0.8f, 0.6f});
    const vec3f right = cross(forward, up);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    // Samples fall into the six faces of a cube around the sphere as often as the density
    // says they should.
    double sampledShare[6] = {};
    const int samples = 20000;
    for (int i = 0; i < samples; ++i) {
      const LightSample s = light->sample({}, {uniform(rng), uniform(rng)});
      if (s.pdf <= 0.f) continue;
      sampledShare[cubeFace(s.direction)] += 1.0 / samples;
      ASSERT_NEAR(length(s.direction), 1.f, 1e-5f);
      float pdf = 0.f;
      const vec3f L = light->eval({}, s.direction, kInfinity, pdf);
      ASSERT_NEAR(pdf, s.pdf, 1e-3f * s.pdf) << i;
      const vec3f sampled = s.weight * s.pdf;
      ASSERT_NEAR(sampled.x, L.x, 1e-3f * L.x + 1e-4f) << i;
      // What a camera ray sees is the texture's own lookup in that direction.
      const vec4f t = map->sample(panoramaCoordinates(s.direction, forward, right, up));
      ASSERT_NEAR(L.y, 2.f * t.y, 2e-3f * L.y + 1e-4f) << i;
    }
    // The density over the sphere, on a fine grid of directions, integrates to one.
    double densityShare[6] = {};
    const int n = 600;
    double integral = 0.0;
    for (int j = 0; j < n; ++j) {
      const double elevation = M_PI * ((j + 0.5) / n - 0.5);
      for (int k = 0; k < 2 * n; ++k) {
        const double azimuth = 2.0 * M_PI * ((k + 0.5) / (2 * n) - 0.5);
        const vec3f d = forward * float(std::cos(elevation) * std::cos(azimuth)) +
                        right * float(std::cos(elevation) * std::sin(azimuth)) +
                        up * float(std::sin(elevation));
        float pdf = 0.f;
        light->eval({}, d, kInfinity, pdf);
        const double part = double(pdf) * std::cos(elevation) * (M_PI / n) * (M_PI / n);
        integral += part;
        densityShare[cubeFace(d)] += part;
      }
    }
    EXPECT_NEAR(integral, 1.0, 2e-3);
    for (int face = 0; face < 6; ++face)
      EXPECT_NEAR(sampledShare[face], densityShare[face], 0.015) << "face " << face;
  }
}

// The light factors reach the sky as a new "intensity" committed on the light; its importance
// grid, a pass over the whole panorama, depends only on the map's texels. A new intensity,
// colour or orientation keeps the grid (and another light over the same map shares it), the
// samples keep their directions and densities and their radiance scales with the light; a new
// map makes a new grid that follows the new texels.
OSPTexture newPanoramaMap(const Panorama& panorama) {
  OSPTexture texture = ospNewTexture("texture2d");
  ospSetUInt(texture, "format", OSP_TEXTURE_RGBA32F);
  tracer_test::setCopiedArray(texture, "data", OSP_VEC4F, panorama.texels, Panorama::kWidth,
                              Panorama::kHeight);
  ospCommit(texture);
  return texture;
}

TEST(EnvironmentLight, ANewScaleOrOrientationKeepsTheImportanceGridAndANewMapMakesANewOne) {
  const Panorama panorama(false);
  Handle map(newPanoramaMap(panorama));
  Handle sky(ospNewLight("hdri"));
  ospSetObject(sky, "map", map);
  ospCommit(sky);
  // Held to the end, so that no later grid can be made at a freed one's address.
  const auto first = lightOf(sky);
  ASSERT_TRUE(first);
  const Distribution2D* grid = importanceGrid(*first);
  ASSERT_TRUE(grid);

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  std::vector<vec2f> us(200);
  for (vec2f& u : us) u = {uniform(rng), uniform(rng)};

  ospSetFloat(sky, "intensity", 3.f);
  ospSetVec3f(sky, "color", 1.f, 0.5f, 0.25f);
  ospCommit(sky);
  const auto scaled = lightOf(sky);
  ASSERT_NE(scaled, first);  // a whole new state, published at once
  EXPECT_EQ(importanceGrid(*scaled), grid);
  const vec3f factor{3.f, 1.5f, 0.75f};
  for (const vec2f& u : us) {
    const LightSample before = first->sample({}, u), after = scaled->sample({}, u);
    ASSERT_EQ(after.direction.x, before.direction.x);
    ASSERT_EQ(after.pdf, before.pdf);
    for (int c = 0; c < 3; ++c)
      ASSERT_FLOAT_EQ((&after.weight.x)[c], (&before.weight.x)[c] * (&factor.x)[c]);
    float pdfBefore = 0.f, pdfAfter = 0.f;
    const vec3f L = first->eval({}, before.direction, kInfinity, pdfBefore);
    const vec3f scaledL = scaled->eval({}, before.direction, kInfinity, pdfAfter);
    ASSERT_EQ(pdfAfter, pdfBefore);
    ASSERT_FLOAT_EQ(scaledL.z, L.z * factor.z);
  }

  ospSetVec3f(sky, "up", 0.f, 0.8f, 0.6f);
  ospSetVec3f(sky, "direction", 1.f, 0.f, 0.f);
  ospCommit(sky);
  EXPECT_EQ(importanceGrid(*lightOf(sky)), grid);
  Handle other(ospNewLight("hdri"));
  ospSetObject(other, "map", map);
  ospCommit(other);
  EXPECT_EQ(importanceGrid(*lightOf(other)), grid);

  // The same sky with its sun moved to the other side: a new texture, a new grid.
  Panorama moved = panorama;
  const auto texel = [](int x, int y) { return size_t(4) * (size_t(y) * Panorama::kWidth + x); };
  for (int c = 0; c < 3; ++c) std::swap(moved.texels[texel(30, 17) + c], moved.texels[texel(6, 17) + c]);
  Handle movedMap(newPanoramaMap(moved));
  ospSetObject(sky, "map", movedMap);
  ospCommit(sky);
  const Distribution2D* movedGrid = importanceGrid(*lightOf(sky));
  ASSERT_TRUE(movedGrid);
  EXPECT_NE(movedGrid, grid);
  const auto cellCentre = [](int x, int y) {
    return vec2f{(float(x) + 0.5f) / Panorama::kWidth, (float(y) + 0.5f) / Panorama::kHeight};
  };
  EXPECT_GT(movedGrid->pdf(cellCentre(6, 17)), 10.f * movedGrid->pdf(cellCentre(30, 17)));
  EXPECT_GT(grid->pdf(cellCentre(30, 17)), 10.f * grid->pdf(cellCentre(6, 17)));
}

// What a frame shows after an intensity committed on the sky alone (the world not committed
// again, as the engine applies its light factors): the floor under a panorama, exactly the
// earlier frames times the intensity, sample for sample, and both at albedo x irradiance / pi
// with the irradiance integrated texel by texel over the nearest-filtered map.
TEST(EnvironmentLight, AnIntensityCommittedOnTheSkyAloneScalesTheNextFramesLight) {
  constexpr int w = 16, h = 8;
  std::vector<float> texels(size_t(4) * w * h, 1.f);
  float irradiance = 0.f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float radiance = x == 5 && y == 6 ? 60.f : 0.2f + 0.1f * float((x * 7 + y * 3) % 5);
      for (int c = 0; c < 3; ++c) texels[size_t(4) * (size_t(y) * w + x) + c] = radiance;
      // Cosine-weighted solid angle of the texel's band of elevation, above the horizon only.
      const float e0 = std::max(0.f, kPi * (float(y) / h - 0.5f));
      const float e1 = std::max(0.f, kPi * (float(y + 1) / h - 0.5f));
      irradiance += radiance * (2.f * kPi / w) * 0.5f *
                    (std::pow(std::sin(e1), 2.f) - std::pow(std::sin(e0), 2.f));
    }
  }
  Handle sky(tracer_test::newHdri(texels, w, h, OSP_TEXTURE_FILTER_NEAREST, false));
  const float albedo = 0.5f, intensity = 2.5f;
  FloorScene scene(albedo, {sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  const int frames = 128;
  tracer_test::renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, frames);
  const float* pixels = scene.map(OSP_FB_COLOR);
  const std::vector<float> before(pixels, pixels + 4 * FloorScene::kSize * FloorScene::kSize);
  ospUnmapFrameBuffer(pixels, scene.fb);
  const float meanBefore = scene.meanRed(OSP_FB_COLOR);

  ospSetFloat(sky, "intensity", intensity);
  ospCommit(sky);
  ospResetAccumulation(scene.fb);
  tracer_test::renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, frames);
  pixels = scene.map(OSP_FB_COLOR);
  for (size_t i = 0; i < before.size(); ++i) {
    if (i % 4 == 3) continue;
    ASSERT_NEAR(pixels[i], intensity * before[i], 1e-5f * intensity * before[i]) << i;
  }
  ospUnmapFrameBuffer(pixels, scene.fb);
  const float expected = albedo * irradiance / kPi;
  EXPECT_NEAR(meanBefore, expected, 0.02f * expected);
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), intensity * expected, 0.02f * intensity * expected);
}

}  // namespace
