// Data arrays: shared arrays see the caller's memory, copies do not, and copies check types
// and bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "tracer/testkit/TestScene.h"
#include "tracer/inspect.h"

using namespace tracer_test;

namespace {
std::vector<float> items(OSPData data) {
  const auto view = tracer::inspect::dataView(data);
  const uint64_t count = view.numItems[0] * view.numItems[1] * view.numItems[2];
  const auto* f = static_cast<const float*>(view.items);
  const size_t floats = count * (view.type == OSP_VEC3F ? 3 : 1);
  return std::vector<float>(f, f + floats);
}
}  // namespace

TEST(Data, CopyIsIndependentOfTheSourceMemory) {
  std::vector<float> source = {1, 2, 3, 4, 5, 6};
  Handle shared(ospNewSharedData(source.data(), OSP_VEC3F, 2));
  Handle owned(ospNewData(OSP_VEC3F, 2));
  ospCopyData(shared, owned);
  source[0] = 100.f;
  source[5] = -1.f;
  EXPECT_EQ(items(owned), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(items(shared)[0], 100.f);  // the shared array wraps the caller's memory
}

TEST(Data, CopyIntoTwoDimensionalArrayAtAnOffset) {
  const std::vector<float> row = {7, 8};
  Handle shared(ospNewSharedData(row.data(), OSP_FLOAT, 2, 0, 1));
  Handle grid(ospNewData(OSP_FLOAT, 3, 2));
  ospCopyData(shared, grid, 1, 1);
  const auto view = tracer::inspect::dataView(grid);
  EXPECT_EQ(view.numItems[0], 3u);
  EXPECT_EQ(view.numItems[1], 2u);
  EXPECT_EQ(items(grid), (std::vector<float>{0, 0, 0, 0, 7, 8}));
}

TEST(Data, CopyRefusesMismatchedTypesAndOverruns) {
  const std::vector<float> values = {1, 2, 3};
  Handle source(ospNewSharedData(values.data(), OSP_FLOAT, 3));
  struct Case {
    OSPDataType destinationType;
    uint64_t destinationItems, index;
  };
  for (const Case& c : {Case{OSP_UINT, 3, 0}, Case{OSP_FLOAT, 2, 0}, Case{OSP_FLOAT, 3, 1},
                        Case{OSP_FLOAT, 4, UINT64_MAX}}) {
    Handle destination(ospNewData(c.destinationType, c.destinationItems));
    ospCopyData(source, destination, c.index);
    const auto view = tracer::inspect::dataView(destination);
    std::vector<unsigned char> zeros(c.destinationItems * 4, 0);
    EXPECT_EQ(std::memcmp(view.items, zeros.data(), zeros.size()), 0)
        << "type " << c.destinationType << " items " << c.destinationItems;
  }
}

TEST(Data, StridedSharedDataReadsBackPacked) {
  // Every second float of the caller's memory.
  const std::vector<float> interleaved = {1, -1, 2, -1, 3, -1};
  Handle shared(ospNewSharedData(interleaved.data(), OSP_FLOAT, 3, 2 * sizeof(float)));
  Handle owned(ospNewData(OSP_FLOAT, 3));
  ospCopyData(shared, owned);
  EXPECT_EQ(items(owned), (std::vector<float>{1, 2, 3}));
}

TEST(Data, ObjectArraysHoldTheirElements) {
  OSPMaterial material = newDiffuse(1, 1, 1);
  OSPData shared = ospNewSharedData(&material, OSP_MATERIAL, 1);
  Handle owned(ospNewData(OSP_MATERIAL, 1));
  ospCopyData(shared, owned);
  ospRelease(shared);
  EXPECT_EQ(tracer::inspect::referenceCount(material), 2);
  ospRelease(material);  // the array keeps it
  const auto view = tracer::inspect::dataView(owned);
  EXPECT_EQ(tracer::inspect::objectType(static_cast<const OSPObject*>(view.items)[0]), "principled");
}

// A per-triangle list names the same material many times; the array keeps each object alive
// once, and an element overwritten by a later copy no longer keeps its old object.
TEST(Data, ObjectArraysHoldEachDistinctElementUntilReplaced) {
  Handle a(newDiffuse(1, 0, 0)), b(newDiffuse(0, 1, 0));
  const std::vector<OSPObject> perTriangle = {a, a, b, a};
  OSPData shared = ospNewSharedData(perTriangle.data(), OSP_MATERIAL, perTriangle.size());
  Handle owned(ospNewData(OSP_MATERIAL, perTriangle.size()));
  ospCopyData(shared, owned);
  ospRelease(shared);
  EXPECT_EQ(tracer::inspect::referenceCount(a), 2);
  EXPECT_EQ(tracer::inspect::referenceCount(b), 2);

  OSPObject replacement = a;
  OSPData single = ospNewSharedData(&replacement, OSP_MATERIAL, 1);
  ospCopyData(single, owned, 2);
  ospRelease(single);
  EXPECT_EQ(tracer::inspect::referenceCount(a), 2);
  EXPECT_EQ(tracer::inspect::referenceCount(b), 1);
  const auto* handles = static_cast<const OSPObject*>(tracer::inspect::dataView(owned).items);
  EXPECT_EQ(std::vector<OSPObject>(handles, handles + 4), (std::vector<OSPObject>{a, a, a, a}));
}

TEST(Data, RefusesUnusableArrays) {
  EXPECT_EQ(ospNewData(OSP_FLOAT, UINT64_MAX, 2), nullptr);
  EXPECT_EQ(ospNewData(OSP_UNKNOWN, 4), nullptr);
  EXPECT_EQ(ospNewSharedData(nullptr, OSP_FLOAT, 4), nullptr);
}

// A float texture over shared memory reads the texels in place rather than copying them (an
// environment map is 128 MiB): what the application writes there later is what the light shows.
TEST(Data, SharedFloatTexelsAreReadInPlace) {
  std::vector<float> texels(4 * 4 * 2, 1.f);
  OSPData shared = ospNewSharedData(texels.data(), OSP_VEC4F, 4, 0, 2);
  OSPTexture texture = ospNewTexture("texture2d");
  ospSetUInt(texture, "format", OSP_TEXTURE_RGBA32F);
  ospSetObject(texture, "data", shared);
  ospCommit(texture);
  ospRelease(shared);
  Handle light(ospNewLight("hdri"));
  ospSetObject(light, "map", texture);
  ospCommit(light);
  ospRelease(texture);

  for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = 2.f;
  FloorScene scene(0.5f, {light}, OSP_FB_COLOR | OSP_FB_ACCUM);
  renderFrames(scene.fb, scene.renderer, scene.camera, scene.world, 64);
  // A uniform sky of radiance 2 over a floor of albedo 0.5.
  EXPECT_NEAR(scene.meanRed(OSP_FB_COLOR), 1.f, 0.03f);
}
