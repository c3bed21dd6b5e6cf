// Reference counting: objects used by others stay alive however the application releases
// them, and everything goes once the last user goes (run under ASan for use-after-free).
#include <gtest/gtest.h>

#include <algorithm>

#include "tracer/testkit/TestScene.h"
#include "tracer/inspect.h"

using namespace tracer_test;

namespace {

// A complete little scene; the application's handles, released in a chosen order.
struct Scene {
  enum Part { kMesh, kMaterial, kInstance, kLight, kWorld, kCamera, kRenderer, kFrameBuffer, kParts };
  OSPObject parts[kParts] = {};

  Scene() {
    parts[kMesh] = newQuad({{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}, {0, 1, 0});
    parts[kMaterial] = newDiffuse(0.5f, 0.5f, 0.5f);
    parts[kInstance] = newInstance(parts[kMesh], parts[kMaterial]);
    parts[kLight] = newUniformHdri(1.f);
    parts[kWorld] = newWorld({parts[kInstance]}, {parts[kLight]});
    parts[kCamera] = newPerspective({0, 2, 0}, {0, -1, 0}, {0, 0, 1}, 60.f, 1.f);
    parts[kRenderer] = newRenderer();
    parts[kFrameBuffer] = ospNewFrameBuffer(8, 8, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_ACCUM);
  }
  void render() const {
    ospRenderFrameBlocking(parts[kFrameBuffer], parts[kRenderer], parts[kCamera], parts[kWorld]);
  }
};

}  // namespace

TEST(ObjectLifetime, SceneObjectsReleasedInAnyOrderLeaveNothingBehind) {
  const int baseline = tracer::inspect::liveObjectCount();
  // A few orders that matter: leaves first, users first, and mixed.
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {2, 0, 4, 1, 3, 7, 5, 6},
      {4, 2, 1, 0, 3, 6, 7, 5}};
  for (const auto& order : orders) {
    Scene scene;
    scene.render();
    for (int part : order) ospRelease(scene.parts[part]);
    EXPECT_EQ(tracer::inspect::liveObjectCount(), baseline);
  }
}

TEST(ObjectLifetime, WorldKeepsItsInstancesAndTheirMaterialsAlive) {
  const int baseline = tracer::inspect::liveObjectCount();
  Scene scene;
  // The application lets go of everything the world uses and renders again: the world's
  // references must carry the instance, group, model, geometry, material and light.
  for (int part : {Scene::kMesh, Scene::kMaterial, Scene::kInstance, Scene::kLight})
    ospRelease(scene.parts[part]);
  OSPFrameBuffer fb = ospNewFrameBuffer(8, 8, OSP_FB_RGBA32F, OSP_FB_COLOR | OSP_FB_DEPTH);
  ospRenderFrameBlocking(fb, scene.parts[Scene::kRenderer], scene.parts[Scene::kCamera],
                         scene.parts[Scene::kWorld]);
  const float* depth = static_cast<const float*>(ospMapFrameBuffer(fb, OSP_FB_DEPTH));
  EXPECT_NEAR(depth[4 * 8 + 4], 2.f, 0.05f);  // the quad is still there
  ospRelease(fb);
  for (int part : {Scene::kWorld, Scene::kCamera, Scene::kRenderer, Scene::kFrameBuffer})
    ospRelease(scene.parts[part]);
  EXPECT_EQ(tracer::inspect::liveObjectCount(), baseline);
}

TEST(ObjectLifetime, FutureKeepsItsFrameAliveWhenEverythingIsReleased) {
  const int baseline = tracer::inspect::liveObjectCount();
  Scene scene;
  OSPFuture future = ospRenderFrame(scene.parts[Scene::kFrameBuffer], scene.parts[Scene::kRenderer],
                                    scene.parts[Scene::kCamera], scene.parts[Scene::kWorld]);
  ASSERT_NE(future, nullptr);
  for (OSPObject part : scene.parts) ospRelease(part);
  ospWait(future);
  EXPECT_TRUE(ospIsReady(future));
  EXPECT_EQ(ospGetProgress(future), 1.f);
  ospRelease(future);
  EXPECT_EQ(tracer::inspect::liveObjectCount(), baseline);
}

TEST(ObjectLifetime, ReferenceCountsFollowRetainAndUse) {
  Handle material(newDiffuse(1, 1, 1));
  EXPECT_EQ(tracer::inspect::referenceCount(material), 1);
  ospRetain(material);
  EXPECT_EQ(tracer::inspect::referenceCount(material), 2);
  ospRelease(material);
  Handle model(ospNewGeometricModel(nullptr));
  ospSetObject(model, "material", material);
  EXPECT_EQ(tracer::inspect::referenceCount(material), 2);  // pending parameter holds it
  ospRemoveParam(model, "material");
  EXPECT_EQ(tracer::inspect::referenceCount(material), 1);
}
