#include <gtest/gtest.h>

#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "tracer/inspect.h"

namespace engine {

namespace inspect = tracer::inspect;

namespace {

class PostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetImageSize(8, 6);
    ChangeParamsGuard guard;
    engine.UpdateParams();
  }
  std::vector<OSPObject> AttachedOperations() {
    const auto param = inspect::committedParam(engine.frameBuffer(), "imageOperation");
    if (!param) return {};
    const inspect::DataView view = inspect::dataView(param->object);
    EXPECT_EQ(view.type, OSP_IMAGE_OPERATION);
    const auto* items = static_cast<const OSPObject*>(view.items);
    return {items, items + view.numItems[0]};
  }
  void Switch(int32_t mode) {
    engine.SetPostProcessMode(mode);
    engine.SwitchPostProcess();
  }

  RaytraceImpl engine;
};

TEST_F(PostProcess, ShownPassesToneMapThenDenoise) {
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_EQ(AttachedOperations(),
            (std::vector<OSPObject>{engine.toneMapper(), engine.denoiser()}));
  Switch(PostProcess_ToneMap);
  EXPECT_EQ(AttachedOperations(), std::vector<OSPObject>{engine.toneMapper()});
}

TEST_F(PostProcess, UnshownPassesRemoveTheOperations) {
  Switch(PostProcess_ToneMapAndDenoise);
  Switch(PostProcess_None);
  EXPECT_FALSE(inspect::committedParam(engine.frameBuffer(), "imageOperation").has_value());
}

// A restart forgets what was attached, so the next pass attaches again even in the same mode.
TEST_F(PostProcess, RestartForcesTheNextPassToAttachAgain) {
  Switch(PostProcess_ToneMapAndDenoise);
  ospRemoveParam(engine.frameBuffer(), "imageOperation");
  ospCommit(engine.frameBuffer());
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_TRUE(AttachedOperations().empty());  // same mode: nothing to do
  engine.ResetRendering();
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_EQ(AttachedOperations().size(), 2u);
}

TEST(PublishedImage, EveryRestartFreesItWithItsSize) {
  RaytraceImpl engine;
  engine.publisher().Publish(std::make_unique<uint8_t[]>(4 * 2 * 4), 4, 2, 0);
  engine.ResetRendering();
  ColorBufferGuard guard;
  const PublishedImage image = engine.GetImage();
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0u);
  EXPECT_EQ(image.height, 0u);
}

// Automatic termination compares each measured image with the one kept before it: the mean
// absolute change per colour channel (alpha left out), a missing image counting as black.
TEST(FramePublisher, ChangeIsTheMeanOverColourChannelsSinceTheKeptImage) {
  const auto image = [](std::initializer_list<uint8_t> bytes) {
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
  };
  FramePublisher publisher;
  publisher.Publish(image({10, 20, 30, 255, 0, 0, 0, 255}), 2, 1, 0);
  EXPECT_FLOAT_EQ(publisher.MeanChannelDifference(), 60.0f / 6);  // nothing kept yet: black

  publisher.KeepForComparison();
  publisher.Publish(image({13, 20, 30, 0, 0, 6, 0, 255}), 2, 1, 0);
  EXPECT_FLOAT_EQ(publisher.MeanChannelDifference(), 9.0f / 6);

  const FramePublisher::Withdrawn withdrawn = publisher.Withdraw();
  EXPECT_NE(withdrawn.published, nullptr);
  EXPECT_NE(withdrawn.kept, nullptr);
  ColorBufferGuard guard;
  EXPECT_EQ(publisher.Image().pixels, nullptr);
  EXPECT_EQ(publisher.MeanChannelDifference(), 0.0f);
}

}  // namespace

}  // namespace engine
