// A "principled" material with nothing but its diffuse base skips the layering. It must shade
// exactly as the layered path does: compared here with a material that takes that path for a
// specular layer too faint to see (an index of refraction a hair above one), on hits with
// vertex colours, tilted shading normals, back faces and light from every side.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Sampling.h"
#include "materials/Material.h"
#include "tracer/testkit/TestScene.h"

using namespace tracer;
using tracer_test::Handle;

namespace {

OSPMaterial newPrincipled(float ior) {
  OSPMaterial material = ospNewMaterial("principled");
  ospSetVec3f(material, "baseColor", 0.7f, 0.4f, 0.2f);
  ospSetFloat(material, "diffuse", 0.9f);
  ospSetFloat(material, "ior", ior);
  ospCommit(material);
  return material;
}

std::shared_ptr<const Material> stateOf(OSPMaterial handle) {
  return dynamic_cast<MaterialObject*>(handle)->state();
}

void expectNear(vec3f a, vec3f b, const char* what) {
  const float tolerance = 1e-5f * std::max(1.f, maxComponent(b));
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(PlainDiffuse, ShadesAsTheLayeredPathDoes) {
  Handle plainHandle(newPrincipled(1.f)), layeredHandle(newPrincipled(1.0001f));
  const auto plain = stateOf(plainHandle), layered = stateOf(layeredHandle);
  ASSERT_TRUE(plain && layered);

  struct Case {
    const char* name;
    vec3f shadingNormal;
    vec4f color;
    bool frontFacing;
  };
  const Case cases[] = {
      {"flat", {0, 0, 1}, {1, 1, 1, 1}, true},
      {"vertex colour", {0, 0, 1}, {0.5f, 1.f, 0.25f, 1}, true},
      {"tilted normal", normalize(vec3f{0.17f, 0.f, 0.98f}), {1, 1, 1, 1}, true},
      {"back face", normalize(vec3f{-0.1f, 0.1f, 0.99f}), {1, 1, 1, 1}, false},
  };
  const vec3f views[] = {{0, 0, 1}, normalize(vec3f{0.5f, 0.2f, 0.8f}),
                         normalize(vec3f{-0.8f, 0.1f, 0.6f})};
  Random random(1, 2);
  for (const Case& c : cases) {
    SurfaceHit hit;
    hit.geometricNormal = {0, 0, 1};
    hit.sideNormal = hit.geometricNormal;
    hit.shadingNormal = c.shadingNormal;
    hit.color = c.color;
    hit.frontFacing = c.frontFacing;
    for (vec3f wo : views) {
      BsdfScratch plainScratch, layeredScratch;
      plain->prepare(hit, wo, plainScratch);
      layered->prepare(hit, wo, layeredScratch);
      const vec3f expectedAlbedo = vec3f{0.7f, 0.4f, 0.2f} * vec3f{c.color.x, c.color.y, c.color.z} * 0.9f;
      expectNear(plain->albedo(hit), expectedAlbedo, c.name);
      for (int i = 0; i < 200; ++i) {
        // Light from the whole sphere: below the surface, and between the shading and
        // geometric horizons, both must be black.
        const vec2f u = random.uniform2();
        const float z = 1.f - 2.f * u.x, r = std::sqrt(std::max(0.f, 1.f - z * z));
        const vec3f wi{r * std::cos(2.f * kPi * u.y), r * std::sin(2.f * kPi * u.y), z};
        float plainPdf = 0.f, layeredPdf = 0.f;
        const vec3f f = plain->eval(hit, plainScratch, wi, plainPdf);
        expectNear(f, layered->eval(hit, layeredScratch, wi, layeredPdf), c.name);
        EXPECT_NEAR(plainPdf, layeredPdf, 1e-5f) << c.name;
        // Lambert's law, from the shading normal.
        const float cosine = dot(wi, c.shadingNormal);
        if (!isBlack(f)) expectNear(f, expectedAlbedo * (cosine / kPi), c.name);

        // The layered path picks its faint specular lobe for uLobe below about 1e-9.
        const vec2f us = random.uniform2();
        const float uLobe = 0.001f + 0.998f * random.uniform();
        const BsdfSample a = plain->sample(hit, wo, plainScratch, us, uLobe);
        const BsdfSample b = layered->sample(hit, wo, layeredScratch, us, uLobe);
        EXPECT_NEAR(a.pdf, b.pdf, 1e-5f) << c.name;
        expectNear(a.direction, b.direction, c.name);
        expectNear(a.weight, b.weight, c.name);
        EXPECT_FALSE(a.specular || a.straight) << c.name;
      }
    }
  }
}

}  // namespace
