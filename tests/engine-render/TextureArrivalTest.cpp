// A texture still being decoded when the yard starts rendering: the textured square shows its
// material's base colour meanwhile, and the rendering after the texture arrives shows the
// texture. Converting a texture for the path tracer takes seconds for a large one: it is done on
// the rendering thread before it takes the parameter lock, never under the lock nor on the main
// thread. An engine that goes while its texture is being decoded leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "../support/HeldDecodes.h"
#include "engine/Locks.h"
#include "HostModel.h"
#include "YardRender.h"

namespace engine {

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr std::chrono::seconds kBound{120};

const Material& Checker(RaytraceImpl& engine) {
  const std::vector<Material>& materials = engine.scene().materials;
  return *std::find_if(materials.begin(), materials.end(), [](const Material& m) { return m.name == "Checker"; });
}

// What the rendering thread's material holds when that thread first waits for the parameter
// lock, as the thread itself sees it.
struct FirstLockWait {
  static inline std::atomic<std::thread::id> renderingThread;
  static inline const Material* material = nullptr;
  static inline std::atomic<int> surfaces{-1};

  // Only the rendering thread reports messages.
  static void OnMessage(void*, const wchar_t*) { renderingThread = std::this_thread::get_id(); }
  static bool Note(double) {
    if (std::this_thread::get_id() == renderingThread.load() && surfaces < 0)
      surfaces = static_cast<int>(material->texture.surfaces.size());
    return false;
  }
};

// The middle of the texture's red quarter (its lower left), where the base colour is grey.
Eigen::Vector3f RedQuarterColour(const CopiedImage& image) {
  const float quarter = yard::kTextureHalfWidth / 2;
  return image.PatchRgb(PixelOf(yard::kTextureCentre + Eigen::Vector3f(-quarter, -quarter, 0), kWidth, kHeight));
}

TEST(TextureArrival, TheSquareShowsItsBaseColourUntilTheTextureArrivesAndTheTextureAfter) {
  CheckerTextureFile texture;
  testsupport::HeldDecodes held;
  YardRender render(texture.Path(), kWidth, kHeight, 4);
  EXPECT_TRUE(held.awaitHeld(texture.Path())) << "the material call decoded the file itself";
  render.StartAsTexturesArrive();

  ASSERT_TRUE(render.WaitFinished(1, kBound));
  const Eigen::Vector3f before = RedQuarterColour(render.FinishedImage());
  EXPECT_LT(before.x(), 1.2f * before.z()) << "grey while decoding: " << before.transpose();

  // The finished rendering is woken by the arrival and renders once more to the end.
  held.release();
  ASSERT_TRUE(render.WaitFinished(2, kBound));
  const Eigen::Vector3f after = RedQuarterColour(render.FinishedImage());
  EXPECT_GT(after.x(), 1.5f * after.z()) << "red once decoded: " << after.transpose();
  EXPECT_EQ(held.decodesOf(texture.Path()), 1);
}

TEST(TextureArrival, ATextureIsGivenToItsMaterialBeforeTheRenderingThreadWaitsForTheParameterLock) {
  CheckerTextureFile texture;
  testsupport::HeldDecodes held;
  YardRender render(texture.Path(), kWidth, kHeight, 4);
  RenderCallbacks callbacks = render.Engine().callbacks();
  callbacks.message = FirstLockWait::OnMessage;
  render.Engine().SetCallbacks(callbacks);
  FirstLockWait::material = &Checker(render.Engine());
  ASSERT_TRUE(held.awaitHeld(texture.Path()));
  render.StartAsTexturesArrive();
  ASSERT_TRUE(render.WaitFinished(1, kBound));

  {
    // The rendering is finished and sleeps until the texture's arrival wakes it.
    ChangeParamsGuard lock;
    SetServePendingWorkHook(FirstLockWait::Note);
    held.release();
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (FirstLockWait::surfaces < 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetServePendingWorkHook(nullptr);
  }
  EXPECT_EQ(FirstLockWait::surfaces, 1) << "the texture was left to be converted under the lock";
  ASSERT_TRUE(render.WaitFinished(2, kBound));
  const Eigen::Vector3f after = RedQuarterColour(render.FinishedImage());
  EXPECT_GT(after.x(), 1.5f * after.z()) << "red once decoded: " << after.transpose();
}

// The preparation runs on the main thread; a texture decoded before it waits for the rendering
// thread, and is in the first finished image.
TEST(TextureArrival, ATextureDecodedBeforeThePreparationIsLeftToTheRenderingThread) {
  CheckerTextureFile texture;
  YardRender render(texture.Path(), kWidth, kHeight, 4);
  render.Engine().scene().textures.awaitDecodes();
  render.Engine().PrepareRendering(false);
  EXPECT_TRUE(Checker(render.Engine()).texture.surfaces.empty()) << "the preparation converted the texture";
  render.Engine().StartRenderingLoop();
  ASSERT_TRUE(render.WaitFinished(1, kBound));
  const Eigen::Vector3f first = RedQuarterColour(render.FinishedImage());
  EXPECT_GT(first.x(), 1.5f * first.z()) << "red in the first image: " << first.transpose();
}

TEST(TextureArrival, AnEngineThatGoesDuringADecodeDropsItsResult) {
  CheckerTextureFile texture;
  testsupport::HeldDecodes held;
  YardRender render(texture.Path(), kWidth, kHeight, 4);
  ASSERT_TRUE(held.awaitHeld(texture.Path()));
  render.StartAsTexturesArrive();
  ASSERT_TRUE(render.WaitFinished(1, kBound));
  render.DestroyEngine();
  // The decode ends after its engine: it must neither wake nor write into it (the sanitizer run
  // sees a use after free or a leak here).
  held.release();
  TextureCache::finishAllDecodes();
  EXPECT_EQ(held.decodesOf(texture.Path()), 1);
}

}  // namespace

}  // namespace engine
