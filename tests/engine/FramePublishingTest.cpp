#include <gtest/gtest.h>

#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "tracer/inspect.h"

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
    const auto param = inspect::committedParam(engine.frameBuffer, "imageOperation");
    if (!param) return {};
    const inspect::DataView view = inspect::dataView(param->object);
    EXPECT_EQ(view.type, OSP_IMAGE_OPERATION);
    const auto* items = static_cast<const OSPObject*>(view.items);
    return {items, items + view.numItems[0]};
  }
  void Switch(int32_t mode) {
    engine.postProcessMode = mode;
    engine.SwitchPostProcess();
  }

  RaytraceImpl engine;
};

TEST_F(PostProcess, ShownPassesToneMapThenDenoise) {
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_EQ(AttachedOperations(),
            (std::vector<OSPObject>{engine.toneMapper.get(), engine.denoiser.get()}));
  Switch(PostProcess_ToneMap);
  EXPECT_EQ(AttachedOperations(), std::vector<OSPObject>{engine.toneMapper.get()});
}

TEST_F(PostProcess, UnshownPassesRemoveTheOperations) {
  Switch(PostProcess_ToneMapAndDenoise);
  Switch(PostProcess_None);
  EXPECT_FALSE(inspect::committedParam(engine.frameBuffer, "imageOperation").has_value());
}

// A restart forgets what was attached, so the next pass attaches again even in the same mode.
TEST_F(PostProcess, RestartForcesTheNextPassToAttachAgain) {
  Switch(PostProcess_ToneMapAndDenoise);
  ospRemoveParam(engine.frameBuffer, "imageOperation");
  ospCommit(engine.frameBuffer);
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_TRUE(AttachedOperations().empty());  // same mode: nothing to do
  engine.ResetRendering();
  Switch(PostProcess_ToneMapAndDenoise);
  EXPECT_EQ(AttachedOperations().size(), 2u);
}

TEST(PublishedImage, EveryRestartFreesItWithItsSize) {
  RaytraceImpl engine;
  engine.colorBuffer = std::make_unique<uint8_t[]>(4 * 2 * 4);
  engine.colorBufferWidth = 4;
  engine.colorBufferHeight = 2;
  engine.ResetRendering();
  ColorBufferGuard guard;
  const PublishedImage image = engine.GetImage();
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0u);
  EXPECT_EQ(image.height, 0u);
}

}  // namespace
