// Instances whose transform mirrors (a negative scale, as modelling programs make mirrored
// copies with): the mirrored copy of a symmetric model must render exactly as the model does.
// The winding of its faces turns over in the mirror, so which side is the outside must come from
// the transformed normal, not from the winding seen in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

constexpr int kSize = 40;

// A sky whose upper half is bright and blue-white and whose lower half is a dim orange, so
// that a refracting model shows the sky bent through it.
OSPLight newTwoToneSky() {
  std::vector<float> texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool upper = y >= 4;
      texels.insert(texels.end(), {upper ? 1.f : 0.3f, upper ? 1.f : 0.1f, upper ? 1.2f : 0.f, 1.f});
    }
  return newHdri(texels, 16, 8, OSP_TEXTURE_FILTER_NEAREST, true);
}

// Red channel of a glass sphere (solid, or a thin shell) at the origin, through `transform`.
std::vector<float> renderSphere(const float* transform, bool thin) {
  Handle sphere(newSphere({0, 0, 0}, 1.f, 24));
  Handle glass(ospNewMaterial("principled"));
  ospSetFloat(glass, "transmission", 1.f);
  ospSetFloat(glass, "ior", 1.5f);
  ospSetBool(glass, "thin", thin);
  ospCommit(glass);
  Handle instance(newInstance(sphere, glass, transform));
  Handle sky(newTwoToneSky());
  Handle world(newWorld({instance}, {sky}));
  Handle camera(newPerspective({0.4f, 0.6f, 4.f}, {-0.1f, -0.15f, -1.f}, {0, 1, 0}, 35.f, 1.f));
  return renderRed(world, camera, kSize, 8);
}

}  // namespace

// The sphere is symmetric about each axis plane, so every mirror of it is the same sphere: its
// picture may not change. Solid glass tells a ray entering from one leaving (its index of
// refraction turns over): taking the mirrored winding for the outside turned the glass inside
// out, reflecting most of the sky at its rim and bending the rest the wrong way.
TEST(MirroredInstances, RenderLikeTheModelTheyMirror) {
  struct Case {
    const char* name;
    float scale[3];
  };
  const Case cases[] = {{"mirrored in x", {-1, 1, 1}},
                        {"mirrored in y", {1, -1, 1}},
                        {"mirrored in z", {1, 1, -1}},
                        {"mirrored in all three axes", {-1, -1, -1}},
                        {"turned over in two axes (no mirror)", {-1, -1, 1}}};
  for (bool thin : {false, true}) {
    const std::vector<float> expected = renderSphere(nullptr, thin);
    double expectedSum = 0.0;
    for (float v : expected) expectedSum += v;
    for (const Case& c : cases) {
      const float transform[12] = {c.scale[0], 0, 0, 0, c.scale[1], 0, 0, 0, c.scale[2], 0, 0, 0};
      const std::vector<float> got = renderSphere(transform, thin);
      double difference = 0.0;
      for (size_t i = 0; i < got.size(); ++i) difference += std::abs(got[i] - expected[i]);
      EXPECT_LT(difference, 0.01 * expectedSum) << c.name << (thin ? ", thin shell" : ", solid");
    }
  }
}
