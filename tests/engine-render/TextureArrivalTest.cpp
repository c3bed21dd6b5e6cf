// A texture still being decoded when the yard starts rendering: the textured square shows its
// material's base colour meanwhile, and the rendering after the texture arrives shows the
// texture. An engine that goes while its texture is being decoded leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>

#include "../support/HeldDecodes.h"
#include "HostModel.h"
#include "YardRender.h"

namespace engine {

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr std::chrono::seconds kBound{120};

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
