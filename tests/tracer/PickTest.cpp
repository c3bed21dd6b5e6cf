// Picking finds what the instance transform put where, with OSPRay's screen convention
// (x from the left, y from the bottom).
#include <gtest/gtest.h>

#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

struct PickScene : ::testing::Test {
  // A unit triangle in the z = 0 plane, moved by the instance to x in [2, 3].
  void SetUp() override {
    Handle mesh(newQuad({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {0, 0, 1}));
    const float moveRight[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0};
    instance = Handle(newInstance(mesh, nullptr, moveRight));
    world = Handle(newWorld({instance}, {}));
    // Looking down -z at x in [0, 4], y in [-1.5, 2.5] (90 degrees at distance 2).
    camera = Handle(newPerspective({2, 0.5f, 2}, {0, 0, -1}, {0, 1, 0}, 90.f, 1.f));
    renderer = Handle(newRenderer());
    fb = Handle(ospNewFrameBuffer(4, 4, OSP_FB_RGBA32F));
  }
  OSPPickResult pickAt(float x, float y) {
    OSPPickResult result{};
    ospPick(&result, fb, renderer, camera, world, x, y);
    return result;
  }
  Handle instance, world, camera, renderer, fb;
};

}  // namespace

TEST_F(PickScene, FindsTheMovedTriangle) {
  // Screen x 0.5 + 0.3/4 -> world x 2.3; screen y from the bottom 0.5 + 0.2/4 -> world y 0.7.
  const OSPPickResult hit = pickAt(0.575f, 0.55f);
  ASSERT_TRUE(hit.hasHit);
  EXPECT_NEAR(hit.worldPosition[0], 2.3f, 1e-4f);
  EXPECT_NEAR(hit.worldPosition[1], 0.7f, 1e-4f);
  EXPECT_NEAR(hit.worldPosition[2], 0.f, 1e-4f);
  EXPECT_EQ(hit.instance, instance.get());
  ASSERT_NE(hit.model, nullptr);
  // Above the diagonal from (0,0) to (1,1): the second triangle (0, 2, 3).
  EXPECT_EQ(hit.primID, 1u);
  EXPECT_EQ(pickAt(0.575f, 0.425f).primID, 0u);  // world y 0.2, below the diagonal
}

TEST_F(PickScene, MissesWhereTheUntransformedTriangleWouldBe) {
  // World x 0.5, y 0.5: the mesh's own coordinates, empty after the move.
  EXPECT_FALSE(pickAt(0.125f, 0.5f).hasHit);
  // Below the triangle (world y -0.5): y counts from the bottom.
  EXPECT_FALSE(pickAt(0.6f, 0.25f).hasHit);
  EXPECT_TRUE(pickAt(0.6f, 0.6f).hasHit);
}

// Committing the world again keeps its top level only while its instances are the ones it was
// built over: an instance committed with a new transform in between must be found where it went.
TEST_F(PickScene, WorldRecommittedAfterAnInstanceMovedFindsItThere) {
  ASSERT_TRUE(pickAt(0.575f, 0.55f).hasHit);
  const float moveLeft[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  ospSetParam(instance, "transform", OSP_AFFINE3F, moveLeft);
  ospCommit(instance);
  ospCommit(world);
  EXPECT_FALSE(pickAt(0.575f, 0.55f).hasHit);
  EXPECT_TRUE(pickAt(0.125f, 0.5f).hasHit);
}

// The same for an instance committed over another group: the hit names the new group's model,
// not whatever held the instance's model slots in the world's tables before.
TEST_F(PickScene, WorldRecommittedAfterAnInstanceChangedGroupNamesTheNewModel) {
  const OSPPickResult before = pickAt(0.575f, 0.55f);
  ASSERT_TRUE(before.hasHit);
  Handle quad(newQuad({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {0, 0, 1}));
  Handle model(ospNewGeometricModel(quad));
  ospCommit(model);
  Handle group(ospNewGroup());
  ospSetObjectAsData(group, "geometry", OSP_GEOMETRIC_MODEL, model);
  ospCommit(group);
  ospSetObject(instance, "group", group);
  ospCommit(instance);
  ospCommit(world);
  const OSPPickResult after = pickAt(0.575f, 0.55f);
  ASSERT_TRUE(after.hasHit);
  EXPECT_EQ(after.model, model.get());
  EXPECT_NE(after.model, before.model);
}
