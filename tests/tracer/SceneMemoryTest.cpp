// A world whose BVH cannot be built for want of memory (Embree's allocations refused, as when
// memory runs out) fails each frame with std::bad_alloc, which the renderer reports, instead
// of crashing or tracing a half-built scene; once memory is there again, it renders.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <vector>

#include "tracer/inspect.h"
#include "tracer/testkit/TestScene.h"

using namespace tracer_test;

namespace {

struct MemoryLimit {
  explicit MemoryLimit(int64_t bytes) { tracer::inspect::limitEmbreeMemory(bytes); }
  ~MemoryLimit() { tracer::inspect::limitEmbreeMemory(std::nullopt); }
};

OSPPickResult pickCentre(const FloorScene& scene) {
  OSPPickResult result{};
  ospPick(&result, scene.fb, scene.renderer, scene.camera, scene.world, 0.5f, 0.5f);
  return result;
}

}  // namespace

TEST(SceneMemory, AWorldWithoutMemoryForItsBvhFailsEachFrameUntilMemoryReturns) {
  Handle sky(newUniformHdri(1.f));
  std::optional<FloorScene> scene;
  {
    MemoryLimit nothing(0);
    scene.emplace(0.5f, std::vector<OSPLight>{sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
    for (int attempt = 0; attempt < 2; ++attempt) {
      OSPFuture future = ospRenderFrame(scene->fb, scene->renderer, scene->camera, scene->world);
      EXPECT_THROW(ospWait(future, OSP_TASK_FINISHED), std::bad_alloc) << "attempt " << attempt;
      ospRelease(future);
    }
    EXPECT_FALSE(pickCentre(*scene).hasHit);
  }
  renderFrames(scene->fb, scene->renderer, scene->camera, scene->world, 8);
  // The floor under the sky, not the sky itself (1).
  EXPECT_NEAR(scene->meanRed(OSP_FB_COLOR), 0.5f, 0.05f);
  EXPECT_TRUE(pickCentre(*scene).hasHit);
}
