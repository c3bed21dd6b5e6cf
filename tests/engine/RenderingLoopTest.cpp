#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallbackRecorder.h"
#include "TestScenes.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "engine/Resources.h"

namespace engine {

namespace {

std::vector<int32_t> PublishedCounts(const std::vector<RenderEvent>& events) {
  std::vector<int32_t> counts;
  for (const RenderEvent& e : events)
    if (e.kind == RenderEvent::Published) counts.push_back(e.sampleCount);
  return counts;
}

// The message that follows the last "finished" event.
std::wstring FinishMessage(const std::vector<RenderEvent>& events) {
  auto finished = std::find_if(events.rbegin(), events.rend(), [](const RenderEvent& e) {
    return e.kind == RenderEvent::Finished;
  });
  if (finished == events.rend()) return L"";
  auto message = std::find_if(finished.base(), events.end(),
                              [](const RenderEvent& e) { return e.kind == RenderEvent::Message; });
  return message == events.end() ? L"" : message->text;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Polls like the window does while it waits for a pause; bounded so a fault fails the test.
bool WaitUntilPausing(RaytraceImpl& engine) {
  for (int i = 0; i < 20000 && !engine.IsPausing(); ++i) Sleep(1);
  return engine.IsPausing();
}

// A small empty model: every pass is quick and black.
class RenderingLoop : public ::testing::Test {
 protected:
  explicit RenderingLoop(TerminationCriteria criteria = TerminationCriteria_Samples,
                         int32_t value = 30) {
    QueueCameraAlongX(engine);
    engine.SetImageSize(32, 24);
    engine.SetTerminationCriteria(criteria, value);
  }
  void TearDown() override { engine.QuitRenderingLoop(); }
  void Start() {
    PrepareWithoutSky(engine);
    engine.StartRenderingLoop();
  }

  RaytraceImpl engine;
  CallbackRecorder recorder{engine};
};

TEST_F(RenderingLoop, SampleCriterionPublishesEveryTenthPassThenFinishesOnce) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const std::vector<RenderEvent> events = recorder.Events();
  EXPECT_EQ(PublishedCounts(events), (std::vector<int32_t>{1, 10, 20, 30}));

  std::vector<std::wstring> progress;
  for (const RenderEvent& e : events)
    if (e.kind == RenderEvent::Message && e.text != FinishMessage(events))
      progress.push_back(e.text);
  ASSERT_EQ(progress.size(), 30u);
  EXPECT_EQ(progress.front(), L"Rendering in progress: 1 samples.");
  EXPECT_EQ(progress.back(), L"Rendering in progress: 30 samples.");

  const std::wstring finished = FinishMessage(events);
  EXPECT_TRUE(StartsWith(finished, L"Rendering finished. Samples=30 Time=")) << finished;
  EXPECT_EQ(finished.back(), L's');

  // Finished: nothing more until a parameter changes.
  Sleep(60);
  EXPECT_EQ(recorder.Events().size(), events.size());
}

TEST_F(RenderingLoop, ExposureAfterFinishingRetonesOneMorePass) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  recorder.Clear();
  engine.SetExposure(1.5f);
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  Sleep(30);
  const std::vector<RenderEvent> events = recorder.Events();
  EXPECT_EQ(PublishedCounts(events), std::vector<int32_t>{31});
  EXPECT_EQ(FinishMessage(events), L"Rendering finished.");
  EXPECT_EQ(CountFinishes(events), 1u);
}

// Finished, the thread sleeps until something is queued rather than looking for it now and then.
TEST_F(RenderingLoop, FinishedThreadSleepsUntilAChangeWakesIt) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const size_t reports = recorder.ProgressReports();
  Sleep(100);
  EXPECT_EQ(recorder.ProgressReports(), reports) << "the finished thread kept testing for termination";
  // Woken by a setter: ExposureAfterFinishingRetonesOneMorePass.
}

TEST_F(RenderingLoop, CameraChangeRestartsAndShowsTheFirstPassAtOnce) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  recorder.Clear();
  QueueCameraAlongX(engine, 1.0f);
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const std::vector<int32_t> counts = PublishedCounts(recorder.Events());
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front(), 1);
  EXPECT_TRUE(StartsWith(FinishMessage(recorder.Events()), L"Rendering finished. Samples=30 "));
}

// A reader that asked for a restart tells the images of the old accumulation from the new
// ones by the request's serial, which the finished image carries too.
TEST_F(RenderingLoop, ResetRequestRestartsAndStampsItsSerialOnTheNewImages) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const uint32_t before = recorder.EventsOf(RenderEvent::Finished).back().resetSerial;
  recorder.Clear();
  const uint32_t serial = engine.RequestReset();
  EXPECT_GT(serial, before);
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  const std::vector<RenderEvent> events = recorder.Events();
  EXPECT_EQ(PublishedCounts(events), (std::vector<int32_t>{1, 10, 20, 30}));
  for (const RenderEvent& e : events) {
    if (e.kind == RenderEvent::Message) continue;
    EXPECT_EQ(e.resetSerial, serial) << e.sampleCount;
  }
  // Two requests before a pass are one restart, and the later serial is the one applied.
  recorder.Clear();
  engine.PauseRendering();
  ASSERT_TRUE(WaitUntilPausing(engine));
  engine.RequestReset();
  const uint32_t last = engine.RequestReset();
  engine.ResumeRendering();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(PublishedCounts(recorder.Events()), (std::vector<int32_t>{1, 10, 20, 30}));
  EXPECT_EQ(recorder.EventsOf(RenderEvent::Finished).back().resetSerial, last);
}

TEST_F(RenderingLoop, FastModeShowsEveryPassAndNeverFinishes) {
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 3);
  engine.StartFastRendering();
  Start();
  ASSERT_TRUE(
      recorder.WaitFor([](const auto& events) { return PublishedCounts(events).size() >= 12; }));
  const std::vector<int32_t> counts = PublishedCounts(recorder.Events());
  for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], static_cast<int32_t>(i + 1));
  EXPECT_EQ(CountFinishes(recorder.Events()), 0u);

  engine.EndFastRendering();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_TRUE(StartsWith(FinishMessage(recorder.Events()), L"Rendering finished. Samples=3 "));
}

// The bar drops to 0 when the picture starts over and rises with the passes, while navigating
// too (which never finishes).
TEST_F(RenderingLoop, ProgressStartsOverAtARestartAndRisesWithThePasses) {
  const auto risesFromZero = [](const std::vector<float>& progress) {
    return !progress.empty() && progress.front() == 0.0f &&
           std::is_sorted(progress.begin(), progress.end());
  };
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(recorder.Progress().back(), 1.0f);

  recorder.Clear();
  QueueCameraAlongX(engine, 1.0f);
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  std::vector<float> progress = recorder.Progress();
  EXPECT_TRUE(risesFromZero(progress));
  EXPECT_EQ(progress.back(), 1.0f);

  recorder.Clear();
  engine.StartFastRendering();
  ASSERT_TRUE(
      recorder.WaitFor([](const auto& events) { return PublishedCounts(events).size() >= 12; }));
  progress = recorder.Progress();
  EXPECT_TRUE(risesFromZero(progress));
  EXPECT_GE(progress.back(), 10.0f / 30.0f);

  recorder.Clear();
  QueueCameraAlongX(engine, 2.0f);
  ASSERT_TRUE(recorder.WaitFor([](const auto& events) {
    const std::vector<int32_t> counts = PublishedCounts(events);
    return std::count(counts.begin(), counts.end(), 2) > 0;
  }));
  progress = recorder.Progress();
  EXPECT_TRUE(std::find(progress.begin(), progress.end(), 0.0f) != progress.end());
}

// Whether another thread, a setter, gets the parameter lock now. A thread that never gets it is
// left to take it later: its wait ends once the holder lets go.
bool ASetterGetsTheLock() {
  auto got = std::make_shared<std::promise<void>>();
  std::future<void> taken = got->get_future();
  std::thread([got] {
    ChangeParamsGuard guard;
    got->set_value();
  }).detach();
  return taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// What a restart and a finish report, and whether a setter could queue meanwhile.
struct ReportProbe {
  RaytraceImpl& engine;
  struct Report {
    std::string what;
    bool setterGotTheLock;
    bool imageWithdrawn;
    float fraction = 0.0f;
  };
  // Whether every progress report is probed, or only those of 0.
  bool everyProgress;
  std::mutex mutex;
  std::vector<Report> reports;

  explicit ReportProbe(RaytraceImpl& probed, bool probeEveryProgress = false)
      : engine(probed), everyProgress(probeEveryProgress) {
    engine.SetCallbacks({OnFinish, this, OnProgress, this, OnMessage, this});
  }
  void Note(const std::string& what, float fraction = 0.0f) {
    bool withdrawn = false;
    {
      ColorBufferGuard guard;
      withdrawn = engine.GetImage().pixels == nullptr;
    }
    Report report{what, ASetterGetsTheLock(), withdrawn, fraction};
    std::lock_guard lock(mutex);
    reports.push_back(report);
  }
  static void OnFinish(void* probe, bool finished) {
    if (finished) static_cast<ReportProbe*>(probe)->Note("finished");
  }
  static void OnProgress(void* probe, float fraction) {
    auto& self = *static_cast<ReportProbe*>(probe);
    if (fraction == 0.0f)
      self.Note("progress 0");
    else if (self.everyProgress)
      self.Note("progress", fraction);
  }
  static void OnMessage(void* probe, const wchar_t* text) {
    if (StartsWith(text, L"Rendering finished.")) static_cast<ReportProbe*>(probe)->Note("finished text");
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(mutex);
    return reports;
  }
};

// A restart's and a finish's reports come once the parameter lock is let go: a setter never
// waits for them (the application's copy of the finished image among them). They come in
// their order, and the restart's report finds the old image withdrawn, as before.
TEST(RenderingReports, ARestartsAndAFinishsReportsAreMadeWithTheParameterLockFree) {
  RaytraceImpl engine;
  QueueCameraAlongX(engine);
  engine.SetImageSize(32, 24);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 3);
  ReportProbe probe(engine);
  PrepareWithoutSky(engine);
  engine.StartRenderingLoop();
  const auto finishes = [&] {
    const auto reports = probe.Reports();
    return std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.what == "finished text"; });
  };
  for (int i = 0; i < 60000 && finishes() < 1; ++i) Sleep(1);
  const size_t started = probe.Reports().size();
  QueueCameraAlongX(engine, 1.0f);
  for (int i = 0; i < 60000 && finishes() < 2; ++i) Sleep(1);
  engine.QuitRenderingLoop();

  const auto reports = probe.Reports();
  ASSERT_EQ(finishes(), 2);
  std::vector<std::string> afterTheRestart;
  for (size_t i = started; i < reports.size(); ++i) afterTheRestart.push_back(reports[i].what);
  EXPECT_EQ(afterTheRestart, (std::vector<std::string>{"progress 0", "finished", "finished text"}));
  for (const auto& report : reports) {
    SCOPED_TRACE(report.what);
    EXPECT_TRUE(report.setterGotTheLock) << "reported while holding the parameter lock";
    if (report.what == "progress 0") {
      EXPECT_TRUE(report.imageWithdrawn) << "the old image still shown";
    }
  }
}

// Each criterion's judgement of a pass, the automatic one's comparison of the whole image with
// the copy it keeps among it, and the progress it reports come with the parameter lock free: a
// setter never waits for them. The share reported never goes back.
struct Judged {
  TerminationCriteria criteria;
  int32_t value;
  size_t progressReports;  // at least
};

class JudgedWithTheLockFree : public ::testing::TestWithParam<Judged> {};

TEST_P(JudgedWithTheLockFree, ProgressReportsLetASetterQueue) {
  RaytraceImpl engine;
  QueueCameraAlongX(engine);
  engine.SetImageSize(32, 24);
  engine.SetTerminationCriteria(GetParam().criteria, GetParam().value);
  ReportProbe probe(engine, true);
  PrepareWithoutSky(engine);
  engine.StartRenderingLoop();
  const auto finished = [&] {
    const auto reports = probe.Reports();
    return std::any_of(reports.begin(), reports.end(), [](const auto& r) { return r.what == "finished text"; });
  };
  for (int i = 0; i < 60000 && !finished(); ++i) Sleep(1);
  engine.QuitRenderingLoop();

  const auto reports = probe.Reports();
  ASSERT_TRUE(finished());
  EXPECT_GE(std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.what == "progress"; }),
            static_cast<std::ptrdiff_t>(GetParam().progressReports));
  float shown = 0.0f;
  for (const auto& report : reports) {
    SCOPED_TRACE(report.what);
    EXPECT_TRUE(report.setterGotTheLock) << "judged or reported while holding the parameter lock";
    // The automatic criterion's share is a ratio of measurements, which may fall.
    if (report.what == "progress" && GetParam().criteria != TerminationCriteria_Automatic) {
      EXPECT_GE(report.fraction, shown);
      shown = report.fraction;
    }
  }
}

// Samples: a share at each of the three passes and the last; time: the two passes' full share;
// automatic: the measurements after passes 10 and 20 (a black image: none differs).
INSTANTIATE_TEST_SUITE_P(Criteria, JudgedWithTheLockFree,
                         ::testing::Values(Judged{TerminationCriteria_Samples, 3, 3},
                                           Judged{TerminationCriteria_Time, 0, 2},
                                           Judged{TerminationCriteria_Automatic, 0, 1}));

TEST_F(RenderingLoop, SecondStartKeepsOneThread) {
  Start();
  engine.StartRenderingLoop();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  Sleep(30);
  EXPECT_EQ(PublishedCounts(recorder.Events()), (std::vector<int32_t>{1, 10, 20, 30}));
}

TEST_F(RenderingLoop, PauseReloadResume) {
  EXPECT_TRUE(engine.IsPausing());  // no thread yet: the model may be built
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 1000000);
  Start();
  ASSERT_TRUE(
      recorder.WaitFor([](const auto& events) { return !PublishedCounts(events).empty(); }));
  EXPECT_FALSE(engine.IsPausing());

  engine.PauseRendering();
  ASSERT_TRUE(WaitUntilPausing(engine));
  const int32_t pausedAt = engine.sampleCount();
  Sleep(30);
  EXPECT_EQ(engine.sampleCount(), pausedAt);

  engine.scene().ClearModelData();
  BuildFloorScene(engine);
  engine.PrepareRendering(true);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, 10);
  recorder.Clear();
  engine.ResumeRendering();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(PublishedCounts(recorder.Events()), (std::vector<int32_t>{1, 10}));
}

TEST_F(RenderingLoop, QuitEndsAPausedThread) {
  Start();
  engine.PauseRendering();
  ASSERT_TRUE(WaitUntilPausing(engine));
  engine.QuitRenderingLoop();
  EXPECT_FALSE(engine.renderThread().joinable());
}

TEST_F(RenderingLoop, PublishedImageKeepsItsSizeAndTheBottomRowFirst) {
  BuildFloorScene(engine);
  Start();
  ASSERT_TRUE(
      recorder.WaitFor([](const auto& events) { return !PublishedCounts(events).empty(); }));
  const RenderEvent first = recorder.EventsOf(RenderEvent::Published).front();
  ASSERT_EQ(first.imageWidth, 32u);
  ASSERT_EQ(first.imageHeight, 24u);
  ASSERT_EQ(first.image.size(), 32u * 24u * 4u);

  auto rowBrightness = [&](uint32_t row) {
    int sum = 0;
    for (uint32_t x = 0; x < 32; ++x) {
      const uint8_t* pixel = &first.image[(row * 32 + x) * 4];
      sum += pixel[0] + pixel[1] + pixel[2];
      EXPECT_EQ(pixel[3], 255);
    }
    return sum / (32 * 3);
  };
  // The lit floor fills the lower half of the view, which comes first in the block; the upper
  // half shows only the dim, even background.
  EXPECT_GT(rowBrightness(2), rowBrightness(21) + 15);
}

class TimeCriterion : public RenderingLoop {
 protected:
  TimeCriterion() : RenderingLoop(TerminationCriteria_Time, 0) {}
};

TEST_F(TimeCriterion, ZeroSecondsRendersTwoShownPasses) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(PublishedCounts(recorder.Events()), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(StartsWith(FinishMessage(recorder.Events()), L"Rendering finished. Samples=2 "));
}

// A black image never changes, so the first comparison of two measurements (after passes 10
// and 20) ends the rendering, whatever the level; levels outside the table behave like the
// nearest one instead of reading past it.
class AutomaticCriterion : public RenderingLoop, public ::testing::WithParamInterface<int32_t> {
 protected:
  AutomaticCriterion() : RenderingLoop(TerminationCriteria_Automatic, GetParam()) {}
};

TEST_P(AutomaticCriterion, UnchangingImageEndsAfterTwoMeasurements) {
  Start();
  ASSERT_TRUE(recorder.WaitForFinishes(1));
  EXPECT_EQ(PublishedCounts(recorder.Events()), (std::vector<int32_t>{1, 10, 20}));
  EXPECT_TRUE(StartsWith(FinishMessage(recorder.Events()), L"Rendering finished. Samples=20 "));
}

INSTANTIATE_TEST_SUITE_P(Levels, AutomaticCriterion, ::testing::Values(0, 3, -1, 7));

TEST(TwoEngines, RenderTogetherAndOutliveEachOther) {
  auto first = std::make_unique<RaytraceImpl>();
  auto second = std::make_unique<RaytraceImpl>();
  CallbackRecorder firstEvents(*first), secondEvents(*second);
  for (RaytraceImpl* engine : {first.get(), second.get()}) {
    QueueCameraAlongX(*engine);
    engine->SetImageSize(32, 24);
    BuildFloorScene(*engine);
    PrepareWithoutSky(*engine);
  }
  first->SetTerminationCriteria(TerminationCriteria_Samples, 1000000);
  second->SetTerminationCriteria(TerminationCriteria_Samples, 40);
  first->StartRenderingLoop();
  second->StartRenderingLoop();

  // Both make progress while they share the locks and the path tracer.
  ASSERT_TRUE(firstEvents.WaitFor([](const auto& e) { return PublishedCounts(e).size() >= 2; }));
  ASSERT_TRUE(secondEvents.WaitFor([](const auto& e) { return PublishedCounts(e).size() >= 2; }));

  // Closing one window leaves the other rendering to its end.
  first->QuitRenderingLoop();
  first.reset();
  ASSERT_TRUE(secondEvents.WaitForFinishes(1));
  EXPECT_EQ(PublishedCounts(secondEvents.Events()), (std::vector<int32_t>{1, 10, 20, 30, 40}));
  second->QuitRenderingLoop();
}

}  // namespace

}  // namespace engine
