// Light through glass: shadow rays from a white floor to a distant light above pass thin
// transmissive sheets and luminous panels by their straight-through transmission, and opaque
// sheets still block. The floor's radiance under the sheets is irradiance / pi, times what they
// let through, whatever share of it light samples and BSDF rays each find.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "materials/MicrofacetEnergy.h"
#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr float kPi = 3.14159265f;

// A horizontal sheet at height y covering the whole view of the floor scene and its sun.
OSPGeometry newSheet(float y) {
  return newQuad({{{-100, y, -100}, {-100, y, 100}, {100, y, 100}, {100, y, -100}}}, {0, 1, 0});
}

OSPMaterial newThinGlass(float r, float g, float b, float transmission) {
  OSPMaterial m = ospNewMaterial("principled");
  ospSetVec3f(m, "baseColor", 0, 0, 0);
  ospSetVec3f(m, "transmissionColor", r, g, b);
  ospSetFloat(m, "transmission", transmission);
  ospSetBool(m, "thin", true);
  ospCommit(m);
  return m;
}

OSPMaterial newLuminousPanel(float transparency) {
  OSPMaterial m = ospNewMaterial("luminous");
  ospSetFloat(m, "intensity", 0.f);  // lets light through, emits none of its own
  ospSetFloat(m, "transparency", transparency);
  ospCommit(m);
  return m;
}

struct Rgb {
  float r, g, b;
};

Rgb meanColor(const FloorScene& scene) {
  const float* c = scene.map(OSP_FB_COLOR);
  double sum[3] = {};
  const int n = FloorScene::kSize * FloorScene::kSize;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) sum[k] += c[4 * i + k];
  return {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
}

}  // namespace

TEST(TransparentShadows, FloorBehindSheetsReceivesWhatTheyLetThrough) {
  Handle clearRed(newThinGlass(0.9f, 0.5f, 0.2f, 1.f));
  Handle clearBlue(newThinGlass(0.3f, 0.6f, 0.8f, 1.f));
  Handle halfClear(newThinGlass(1.f, 1.f, 1.f, 0.5f));
  Handle opaque(newThinGlass(1.f, 1.f, 1.f, 0.f));
  Handle black(newDiffuse(0, 0, 0));
  Handle panel(newLuminousPanel(0.3f));
  Handle low(newSheet(3.f)), high(newSheet(4.f));

  struct Sheet {
    OSPGeometry geometry;
    OSPMaterial material;
  };
  struct Case {
    const char* name;
    std::vector<Sheet> sheets;
    Rgb expected;
  };
  const std::vector<Case> cases = {
      {"no sheet", {}, {1, 1, 1}},
      {"tinted pane", {{low, clearRed}}, {0.9f, 0.5f, 0.2f}},
      {"pane of half transmission", {{low, halfClear}}, {0.5f, 0.5f, 0.5f}},
      {"two stacked panes", {{low, clearRed}, {high, clearBlue}}, {0.27f, 0.3f, 0.16f}},
      {"opaque pane", {{low, opaque}}, {0, 0, 0}},
      {"black diffuse sheet", {{low, black}}, {0, 0, 0}},
      {"luminous panel", {{low, panel}}, {0.3f, 0.3f, 0.3f}},
      {"panel above a pane", {{low, clearRed}, {high, panel}}, {0.27f, 0.15f, 0.06f}},
  };
  // A wide sun: BSDF rays from the floor find it through the sheets often, so counting its
  // light both by them and by the shadow rays would show as a brighter floor.
  for (float diameter : {0.53f, 40.f}) {
    Handle sun(newDistantFromAbove(kPi, diameter));
    for (const Case& c : cases) {
      std::vector<Handle> instances;
      std::vector<OSPInstance> raw;
      for (const Sheet& s : c.sheets) {
        instances.emplace_back(newInstance(s.geometry, s.material));
        raw.push_back(instances.back());
      }
      FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, raw);
      renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 16);
      const Rgb got = meanColor(scene);
      const float tolerance = diameter < 1.f ? 5e-3f : 3e-2f;
      EXPECT_NEAR(got.r, c.expected.r, tolerance) << c.name << ", sun of " << diameter;
      EXPECT_NEAR(got.g, c.expected.g, tolerance) << c.name << ", sun of " << diameter;
      EXPECT_NEAR(got.b, c.expected.b, tolerance) << c.name << ", sun of " << diameter;
    }
  }
}

// A thin sheet has air on both sides: under a low sun, with an index of 1.5, it passes the same
// share of light whichever way its winding faces (no total internal reflection from the back),
// a little less than all of it (about 0.84 at 60 degrees for a slab reflecting at both faces).
// A dark floor keeps the light the sheet mirrors back onto it small.
TEST(TransparentShadows, ThinSheetPassesTheSameFromEitherSide) {
  const float incidence = 60.f * kPi / 180.f;
  Handle sun(ospNewLight("distant"));
  ospSetVec3f(sun, "direction", -std::sin(incidence), -std::cos(incidence), 0);
  ospSetFloat(sun, "intensity", kPi / std::cos(incidence));  // the open floor shows 1
  ospSetFloat(sun, "angularDiameter", 0.53f);
  ospCommit(sun);
  Handle glass(newThinGlass(1.f, 1.f, 1.f, 1.f));
  ospSetFloat(glass, "ior", 1.5f);
  ospCommit(glass);
  const float y = 3.f;
  Handle up(newQuad({{{-100, y, -100}, {-100, y, 100}, {100, y, 100}, {100, y, -100}}}, {0, 1, 0}));
  Handle down(newQuad({{{100, y, -100}, {100, y, 100}, {-100, y, 100}, {-100, y, -100}}}, {0, -1, 0}));
  const float albedo = 0.2f;
  float passed[2] = {};
  int side = 0;
  for (OSPGeometry sheet : {up.get(), down.get()}) {
    Handle instance(newInstance(sheet, glass));
    FloorScene scene(albedo, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {instance});
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 16);
    passed[side++] = meanColor(scene).r / albedo;
  }
  EXPECT_NEAR(passed[0], passed[1], 1e-2f);
  for (float p : passed) {
    EXPECT_GT(p, 0.78f);
    EXPECT_LT(p, 0.9f);
  }
}

// A rough sheet's table of what it passes is kept per roughness and index, since committing a
// material again (a light-emitting one, on every move of a light slider) asks for it again:
// each pair, asked in any order and again, gets the very table built for it, not a neighbour's.
TEST(TransparentShadows, ARoughSheetsTableIsTheOneOfItsRoughnessAndIndex) {
  using tracer::microfacet::ThinSheetPass;
  const std::pair<float, float> sheets[] = {
      {0.09f, 1.f / 1.5f}, {0.09f, 1.f / 1.33f}, {0.5f, 1.f / 1.5f}, {0.09f, 1.f / 1.5f}};
  for (const auto& [alpha, eta] : sheets) {
    const ThinSheetPass kept = ThinSheetPass::of(alpha, eta), built(alpha, eta);
    for (int i = 0; i <= 20; ++i) {
      const float cosO = float(i) / 20.f;
      ASSERT_EQ(kept(cosO), built(cosO)) << alpha << " " << eta << " at " << cosO;
    }
  }
  // The pairs' tables differ, so a table found under the wrong pair would show.
  const ThinSheetPass glass(0.09f, 1.f / 1.5f), water(0.09f, 1.f / 1.33f), rough(0.5f, 1.f / 1.5f);
  EXPECT_GT(water(0.5f) - glass(0.5f), 0.01f);
  EXPECT_GT(std::abs(rough(0.5f) - glass(0.5f)), 0.01f);
}

// A large sphere light close above a pane: light samples from the floor and BSDF rays through
// the pane see it under different solid angles from the floor and from the pane, and must
// still share its light without counting any twice.
TEST(TransparentShadows, SphereLightThroughAPaneIsDimmedByItsTransmission) {
  Handle light(ospNewLight("sphere"));
  ospSetVec3f(light, "position", 0, 4.5f, 0);
  ospSetFloat(light, "radius", 1.2f);
  ospSetFloat(light, "intensity", 10.f);
  ospCommit(light);
  Handle pane(newThinGlass(0.5f, 0.5f, 0.5f, 1.f));
  Handle sheet(newSheet(3.f));
  Handle instance(newInstance(sheet, pane));
  FloorScene open(1.f, {light}, OSP_FB_COLOR | OSP_FB_ACCUM);
  FloorScene covered(1.f, {light}, OSP_FB_COLOR | OSP_FB_ACCUM, {instance});
  renderFrames(open.fb, open.renderer, open.camera, open.world, 64);
  renderFrames(covered.fb, covered.renderer, covered.camera, covered.world, 64);
  EXPECT_NEAR(meanColor(covered).r / meanColor(open).r, 0.5f, 0.01f);
}

// A glossy or frosted thin pane above the floor under a sun: shadow rays cross it by its
// straight-through transmission, BSDF rays are scattered by it, and the two share the light
// without counting it twice. The reference finds the sun by BSDF rays alone, which needs a
// wide sun to converge; under an endless pane the floor's mean does not depend on the sun's
// size, so the half-degree sun must give the same.
TEST(TransparentShadows, RoughThinPanePassesTheEnergyOfABsdfOnlyReference) {
  struct Case {
    const char* name;
    float roughness;
    Rgb colour;
  };
  const Case cases[] = {{"clear pane", 0.f, {1, 1, 1}},
                        {"glossy pane", 0.3f, {1, 1, 1}},
                        {"tinted glossy pane", 0.3f, {0.9f, 0.6f, 0.3f}},
                        {"frosted pane", 0.7f, {1, 1, 1}}};
  const float incidence = 30.f * kPi / 180.f;
  const auto sunOf = [&](float diameter) {
    OSPLight sun = ospNewLight("distant");
    ospSetVec3f(sun, "direction", -std::sin(incidence), -std::cos(incidence), 0);
    ospSetFloat(sun, "intensity", kPi);
    ospSetFloat(sun, "angularDiameter", diameter);
    ospCommit(sun);
    return sun;
  };
  Handle wideSun(sunOf(30.f)), sun(sunOf(0.53f));
  Handle sheet(newSheet(3.f));
  for (const Case& c : cases) {
    Handle pane(newThinGlass(c.colour.r, c.colour.g, c.colour.b, 1.f));
    ospSetFloat(pane, "ior", 1.5f);
    ospSetFloat(pane, "roughness", c.roughness);
    ospCommit(pane);
    Handle instance(newInstance(sheet, pane));
    const auto floorUnder = [&](OSPLight light, int lightSamples, int frames) {
      FloorScene scene(0.5f, {light}, OSP_FB_COLOR | OSP_FB_ACCUM, {instance});
      ospSetInt(scene.renderer, "lightSamples", lightSamples);
      ospCommit(scene.renderer);
      renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, frames);
      return meanColor(scene);
    };
    const Rgb reference = floorUnder(wideSun, 0, 512);
    const Rgb wide = floorUnder(wideSun, -1, 64), narrow = floorUnder(sun, -1, 64);
    // The pane passes most of the light: a floor left in its shadow would show the few
    // percent it reflects back down.
    EXPECT_GT(reference.r, 0.5f * 0.8f * c.colour.r) << c.name;
    for (const Rgb& got : {wide, narrow}) {
      EXPECT_NEAR(got.r, reference.r, 0.05f * reference.r) << c.name;
      EXPECT_NEAR(got.g, reference.g, 0.05f * reference.g) << c.name;
      EXPECT_NEAR(got.b, reference.b, 0.05f * reference.b) << c.name;
    }
  }
}

// Solid glass bends the light it passes: shadow rays stop at it, smooth or rough, while thin
// sheets of either finish let them through. Paths of one vertex see light samples only.
TEST(TransparentShadows, OnlyThinSheetsLetShadowRaysThrough) {
  struct Case {
    const char* name;
    bool thin;
    float roughness;
    bool passes;
  };
  const Case cases[] = {{"smooth sheet", true, 0.f, true},
                        {"rough sheet", true, 0.3f, true},
                        {"smooth solid", false, 0.f, false},
                        {"rough solid", false, 0.3f, false}};
  Handle sun(newDistantFromAbove(kPi, 0.53f));
  Handle sheet(newSheet(3.f));
  for (const Case& c : cases) {
    Handle glass(newThinGlass(1, 1, 1, 1.f));
    ospSetBool(glass, "thin", c.thin);
    ospSetFloat(glass, "ior", 1.5f);
    ospSetFloat(glass, "roughness", c.roughness);
    ospCommit(glass);
    Handle instance(newInstance(sheet, glass));
    FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {instance});
    ospSetInt(scene.renderer, "maxPathLength", 1);
    ospCommit(scene.renderer);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
    if (c.passes) {
      EXPECT_GT(meanColor(scene).r, 0.8f) << c.name;
    } else {
      EXPECT_EQ(meanColor(scene).r, 0.f) << c.name;
    }
  }
}

namespace {

// A horizontal sheet at height y from x0 to x1 across the whole depth of the floor scene, as
// one quad of two triangles.
OSPGeometry newStrip(float x0, float x1, float y) {
  return newQuad({{{x0, y, -100}, {x0, y, 100}, {x1, y, 100}, {x1, y, -100}}}, {0, 1, 0});
}

// Mean red of the image columns left and right of the middle one.
std::pair<float, float> halvesRed(const FloorScene& scene) {
  const float* c = scene.map(OSP_FB_COLOR);
  double sum[2] = {};
  const int half = FloorScene::kSize / 2;
  for (int y = 0; y < FloorScene::kSize; ++y) {
    for (int x = 0; x < FloorScene::kSize; ++x)
      if (x != half) sum[x > half] += c[4 * (y * FloorScene::kSize + x)];
  }
  const double n = double(half) * FloorScene::kSize;
  return {float(sum[0] / n), float(sum[1] / n)};
}

// Group and instance around a committed model.
OSPInstance newInstanceOf(OSPGeometricModel model) {
  Handle group(ospNewGroup());
  ospSetObjectAsData(group, "geometry", OSP_GEOMETRIC_MODEL, model);
  ospCommit(group);
  OSPInstance instance = ospNewInstance(group);
  ospCommit(instance);
  return instance;
}

void makeClearPane(OSPMaterial m, bool clear) {
  ospSetVec3f(m, "baseColor", 0, 0, 0);
  ospSetFloat(m, "transmission", clear ? 1.f : 0.f);
  ospSetBool(m, "thin", true);
  ospCommit(m);
}

}  // namespace

// Shadow rays learn which surfaces may let them through from the materials of each frame, not
// from what they were when the scene was built: a material committed again after the world
// turns a blocker into a pane and back, a model holds panes and blockers side by side, and
// materials may come from the renderer's list.
TEST(TransparentShadows, PanesAreTheSurfacesWhoseMaterialsPassLightInThatFrame) {
  Handle sun(newDistantFromAbove(kPi, 0.53f));
  const auto render = [](FloorScene& scene) {
    ospResetAccumulation(scene.fb);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
    return meanColor(scene).r;
  };

  Handle changing(newDiffuse(0, 0, 0));
  Handle sheet(newSheet(3.f));
  Handle covered(newInstance(sheet, changing));
  FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {covered});
  EXPECT_EQ(render(scene), 0.f) << "black sheet";
  makeClearPane(changing, true);
  EXPECT_NEAR(render(scene), 1.f, 5e-3f) << "the sheet's material made a clear pane";
  makeClearPane(changing, false);
  EXPECT_EQ(render(scene), 0.f) << "the pane made opaque again";

  // One model, one triangle pair a blocker and the other a pane: half the floor is lit.
  Handle pane(newThinGlass(1, 1, 1, 1.f)), black(newDiffuse(0, 0, 0));
  Handle halves(ospNewGeometry("mesh"));
  setCopiedArray(halves, "vertex.position", OSP_VEC3F,
                 std::vector<float>{-100, 3, -100, -100, 3, 100, 0, 3, 100, 0, 3, -100,
                                    100, 3, 100, 100, 3, -100},
                 6);
  setCopiedArray(halves, "index", OSP_VEC3UI,
                 std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}, 4);
  ospCommit(halves);
  Handle halvesModel(ospNewGeometricModel(halves));
  const std::vector<OSPMaterial> perTriangle = {black, black, pane, pane};
  setCopiedArray(halvesModel, "material", OSP_MATERIAL, perTriangle, perTriangle.size());
  ospCommit(halvesModel);
  Handle halvesInstance(newInstanceOf(halvesModel));
  FloorScene split(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {halvesInstance});
  render(split);
  const auto [left, right] = halvesRed(split);
  EXPECT_NEAR(std::max(left, right), 1.f, 5e-3f) << "floor under the pane half";
  EXPECT_EQ(std::min(left, right), 0.f) << "floor under the blocking half";

  // Materials by index into the renderer's list.
  Handle indexed(ospNewGeometricModel(sheet));
  setCopiedArray(indexed, "material", OSP_UINT, std::vector<uint32_t>{0, 0}, 2);
  ospCommit(indexed);
  Handle indexedInstance(newInstanceOf(indexed));
  FloorScene listed(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, {indexedInstance});
  for (OSPMaterial material : {pane.get(), black.get()}) {
    ospSetObjectAsData(listed.renderer, "material", OSP_MATERIAL, material);
    ospCommit(listed.renderer);
    EXPECT_NEAR(render(listed), material == pane.get() ? 1.f : 0.f, 5e-3f)
        << (material == pane.get() ? "pane" : "blocker") << " from the renderer's list";
  }
}

// Many panes side by side, each its own model, under an opaque cover: the cover blocks the sun
// however the models' shadow-ray masks happen to coincide, and without it the panes let it all
// through.
TEST(TransparentShadows, ManyPanesUnderAnOpaqueCover) {
  Handle sun(newDistantFromAbove(kPi, 0.53f));
  Handle pane(newThinGlass(1, 1, 1, 1.f)), black(newDiffuse(0, 0, 0));
  std::vector<Handle> strips, instances;
  std::vector<OSPInstance> panes;
  for (int i = 0; i < 40; ++i) {
    strips.emplace_back(newStrip(-100.f + 5.f * float(i), -95.f + 5.f * float(i), 3.f));
    instances.emplace_back(newInstance(strips.back(), pane));
    panes.push_back(instances.back());
  }
  Handle coverSheet(newSheet(5.f));
  Handle cover(newInstance(coverSheet, black));
  std::vector<OSPInstance> coveredPanes = panes;
  coveredPanes.push_back(cover);
  for (bool withCover : {false, true}) {
    FloorScene scene(1.f, {sun}, OSP_FB_COLOR | OSP_FB_ACCUM, withCover ? coveredPanes : panes);
    renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 4);
    if (withCover) {
      EXPECT_EQ(meanColor(scene).r, 0.f);
    } else {
      EXPECT_NEAR(meanColor(scene).r, 1.f, 5e-3f);
    }
  }
}
