// The sky kit started ahead, while the model arrives: preparing the rendering then finds it
// complete, exactly as if it had started the kit itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "sky/Background.h"
#include "sky/SkyUpdater.h"

namespace engine {
namespace {

TEST(BackgroundAheadTest, PreparationFindsTheKitStartedAheadComplete) {
  RaytraceImpl engine;
  engine.StartBackgroundAhead();
  engine.StartBackgroundAhead();  // a second call starts nothing more
  engine.PrepareRendering(false);
  ASSERT_NE(engine.background().atmosphere(), nullptr);
  ASSERT_NE(engine.background().openGLDevice(), nullptr);
  ASSERT_NE(engine.background().skyUpdater(), nullptr);
  EXPECT_EQ(engine.backgroundSimulationParams().size(), 5u);
  RaytraceImpl startedHere;
  startedHere.PrepareRendering(false);
  EXPECT_EQ(engine.backgroundTextureNames(), startedHere.backgroundTextureNames());
  // The context was let go on the starting thread: the sky thread draws the full sky with it.
  engine.SetImageSize(8, 6);
  engine.StartRenderingLoop();
  bool fullSky = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fullSky && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Lock_ChangeParams();
    fullSky = engine.background().backgroundImageWidth() == SkyUpdater::kWidth && engine.background().backgroundBuffer();
    Unlock_ChangeParams();
  }
  engine.QuitRenderingLoop();
  EXPECT_TRUE(fullSky);
}

}  // namespace
}  // namespace engine
