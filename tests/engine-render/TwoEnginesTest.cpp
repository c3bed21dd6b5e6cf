// Two model windows rendering at once: each engine finishes with its own image at its own size,
// and either may be destroyed first while the other keeps rendering.
#include <gtest/gtest.h>

#include "HostModel.h"
#include "YardRender.h"

namespace engine {

namespace {

constexpr std::chrono::seconds kBound(120);

enum class FirstToGo { Larger, Smaller };

class TwoEnginesTest : public ::testing::TestWithParam<FirstToGo> {};

TEST_P(TwoEnginesTest, BothFinishSaneImagesAndEitherMayGoFirst) {
  CheckerTextureFile texture;
  YardRender larger(texture.Path(), 64, 48, 12);
  YardRender smaller(texture.Path(), 48, 36, 12);
  larger.Start();
  smaller.Start();
  ASSERT_TRUE(larger.WaitFinished(1, kBound));
  ASSERT_TRUE(smaller.WaitFinished(1, kBound));

  for (auto [render, width, height] : {std::tuple{&larger, 64u, 48u}, std::tuple{&smaller, 48u, 36u}}) {
    const CopiedImage image = render->FinishedImage();
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.pixels.size(), size_t{width} * height * 4);
    ExpectExposedSensibly(image);
  }

  YardRender& first = GetParam() == FirstToGo::Larger ? larger : smaller;
  YardRender& survivor = GetParam() == FirstToGo::Larger ? smaller : larger;
  first.DestroyEngine();

  // The survivor still takes a change: half the exposure re-tones its finished image once more.
  const float before = survivor.FinishedImage().MeanLuminance();
  survivor.Engine().SetExposure(0.5f);
  ASSERT_TRUE(survivor.WaitFinished(2, kBound));
  EXPECT_LT(survivor.FinishedImage().MeanLuminance(), 0.8f * before);
  survivor.DestroyEngine();
}

INSTANTIATE_TEST_SUITE_P(DestructionOrder, TwoEnginesTest,
                         ::testing::Values(FirstToGo::Larger, FirstToGo::Smaller),
                         [](const ::testing::TestParamInfo<FirstToGo>& order) {
                           return order.param == FirstToGo::Larger ? "LargerFirst" : "SmallerFirst";
                         });

}  // namespace

}  // namespace engine
