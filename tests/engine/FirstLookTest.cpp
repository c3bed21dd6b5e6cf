// A window's first look: passes at a third of the size, shown at once, before its
// accumulation begins. They are not samples: counts, progress texts and the finished figure
// are the accumulation's alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CallbackRecorder.h"
#include "TestScenes.h"
#include "engine/RaytraceImpl.h"

namespace engine {

namespace {

struct Shown {
  int32_t sampleCount;
  uint32_t width;
  uint32_t height;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> ShownImages(const std::vector<RenderEvent>& events) {
  std::vector<Shown> shown;
  for (const RenderEvent& e : events)
    if (e.kind == RenderEvent::Published) shown.push_back({e.sampleCount, e.imageWidth, e.imageHeight});
  return shown;
}

std::vector<std::wstring> Messages(const std::vector<RenderEvent>& events) {
  std::vector<std::wstring> texts;
  for (const RenderEvent& e : events)
    if (e.kind == RenderEvent::Message) texts.push_back(e.text);
  return texts;
}

class FirstLook : public ::testing::Test {
 protected:
  FirstLook() {
    QueueCameraAlongX(engine);
    engine.SetImageSize(32, 25);
    engine.SetTerminationCriteria(TerminationCriteria_Samples, 30);
    BuildFloorScene(engine);
    PrepareWithoutSky(engine);
  }
  void TearDown() override { engine.QuitRenderingLoop(); }

  RaytraceImpl engine;
  CallbackRecorder recorder{engine};
};

TEST_F(FirstLook, OnePassAtAThirdOfTheSizeComesFirstAndIsNoSample) {
  engine.SetFirstLook(true);
  engine.StartRenderingLoop();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const std::vector<RenderEvent> events = recorder.Events();
  EXPECT_EQ(ShownImages(events),
            (std::vector<Shown>{{0, 10, 8}, {1, 32, 25}, {10, 32, 25}, {20, 32, 25}, {30, 32, 25}}));
  const std::vector<RenderEvent> published = recorder.EventsOf(RenderEvent::Published);
  ASSERT_EQ(published.front().image.size(), 10u * 8u * 4u);
  // Not black: the floor is there, lit, as in the full-size passes.
  int brightest = 0;
  for (size_t i = 0; i < published.front().image.size(); i += 4) brightest = std::max<int>(brightest, published.front().image[i + 1]);
  EXPECT_GT(brightest, 100);

  const std::vector<std::wstring> texts = Messages(events);
  ASSERT_EQ(texts.size(), 31u);
  EXPECT_EQ(texts.front(), L"Rendering in progress: 1 samples.");
  EXPECT_EQ(texts.back().rfind(L"Rendering finished. Samples=30 Time=", 0), 0u) << texts.back();

  // Only the window's start has one: a later restart shows its first full pass at once.
  recorder.Clear();
  QueueCameraAlongX(engine, 1.0f);
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(ShownImages(recorder.Events()).front(), (Shown{1, 32, 25}));
}

TEST_F(FirstLook, NavigationAtTheStartRendersNoFirstLook) {
  engine.SetFirstLook(true);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 3);
  engine.StartFastRendering();
  engine.StartRenderingLoop();
  ASSERT_TRUE(recorder.WaitFor([](const auto& events) { return ShownImages(events).size() >= 3; }));
  EXPECT_EQ(ShownImages(recorder.Events()).front(), (Shown{1, 32, 25}));
}

}  // namespace

}  // namespace engine
