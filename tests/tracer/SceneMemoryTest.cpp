// A world whose BVH cannot be built for want of memory (Embree's allocations refused, as when
// memory runs out) fails each frame with std::bad_alloc, which the renderer reports, instead
// of crashing or tracing a half-built scene; once memory is there again, it renders.
// Embree's own error reports come once for each such episode, not for every attempt.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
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

// Lines of `text` that report an error of Embree.
int embreeErrorLines(const std::string& text) {
  int count = 0;
  for (size_t at = text.find("Embree error"); at != std::string::npos; at = text.find("Embree error", at + 1)) ++count;
  return count;
}

// The scene of a floor under a sky that cannot be built for want of memory: each frame fails
// with the scene's own error; Embree's errors are logged once for all the attempts.
void expectFramesFailWithoutMemory(std::optional<FloorScene>& scene, OSPLight sky) {
  MemoryLimit nothing(0);
  testing::internal::CaptureStderr();
  scene.emplace(0.5f, std::vector<OSPLight>{sky}, OSP_FB_COLOR | OSP_FB_ACCUM);
  for (int attempt = 0; attempt < 3; ++attempt) {
    OSPFuture future = ospRenderFrame(scene->fb, scene->renderer, scene->camera, scene->world);
    EXPECT_THROW(ospWait(future, OSP_TASK_FINISHED), OSPSceneOutOfMemory) << "attempt " << attempt;
    ospRelease(future);
  }
  EXPECT_FALSE(pickCentre(*scene).hasHit);
  EXPECT_EQ(embreeErrorLines(testing::internal::GetCapturedStderr()), 1);
}

TEST(SceneMemory, AWorldWithoutMemoryForItsBvhFailsEachFrameUntilMemoryReturns) {
  Handle sky(newUniformHdri(1.f));
  std::optional<FloorScene> scene;
  expectFramesFailWithoutMemory(scene, sky);
  renderFrames(scene->fb, scene->renderer, scene->camera, scene->world, 8);
  // The floor under the sky, not the sky itself (1).
  EXPECT_NEAR(scene->meanRed(OSP_FB_COLOR), 0.5f, 0.05f);
  EXPECT_TRUE(pickCentre(*scene).hasHit);
  // A scene built ended the episode: the next one that cannot be built is logged again.
  expectFramesFailWithoutMemory(scene, sky);
}
