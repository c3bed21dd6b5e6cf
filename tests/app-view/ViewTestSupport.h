// Fixtures of the render view tests: a main loop whose clock and timers the test drives, a
// renderer that records what the view queues, and a surface standing in for the toolkit view.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/view/HalvixRenderView.h"
#include "platform/MainLoop.h"

namespace viewtest {

// Timers fire only inside advance(), in due order, with the clock set to their due time.
class ManualLoop final : public platform::MainLoop {
 public:
  // Not zero: the view reads a zero last-step time as "no step yet".
  double now = 1000.0;

  void post(Block block) override { block(); }
  TimerId startTimer(double seconds, bool repeating, Block onFire) override {
    const TimerId id = ++lastId_;
    timers_[id] = Timer{now + seconds, seconds, repeating, std::move(onFire)};
    return id;
  }
  void cancelTimer(TimerId timer) override { timers_.erase(timer); }
  WatchId watchReadable(int, Block) override { return 0; }
  void unwatch(WatchId) override {}
  void servePending(double) override {}
  bool isMainThread() const override { return true; }

  void advance(double seconds) {
    const double end = now + seconds;
    while (true) {
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
      if (next == timers_.end() || next->second.due > end + 1e-12) break;
      now = std::max(now, next->second.due);
      Block fire = next->second.fire;
      if (next->second.repeating)
        next->second.due += next->second.interval;
      else
        timers_.erase(next);
      fire();
    }
    now = std::max(now, end);  // a nested advance may already have gone further
  }
  // The clock moves on while no timer is served (a stalled main loop).
  void stall(double seconds) { now += seconds; }
  size_t liveTimers() const { return timers_.size(); }

 private:
  struct Timer {
    double due;
    double interval;
    bool repeating;
    Block fire;
  };
  std::map<TimerId, Timer> timers_;
  TimerId lastId_ = 0;
};

struct ImageSize {
  uint32_t width = 0, height = 0;
  bool operator==(const ImageSize&) const = default;
};

class FakeRenderer final : public RenderViewRenderer {
 public:
  FakeRenderer() {
    // Host frame: at the origin, looking along -X with Z up.
    camera.direction[0] = -1;
    camera.up[2] = 1;
    camera.fov = 0.8f;
    camera.target[0] = -100;
    camera.dof = true;
    camera.apertureRadius = 0.5f;
    camera.focusDistance = 120;
  }

  engine::Camera queuedCamera() const override { return camera; }
  void setCamera(const engine::Camera& c) override {
    camera = c;
    ++setCameraCount;
    ++setCameraDepth;
    deepestSetCamera = std::max(deepestSetCamera, setCameraDepth);
    // The real setter may serve the main loop while it waits for the engine's lock.
    if (whileSettingCamera) whileSettingCamera();
    --setCameraDepth;
  }
  void setImageSize(uint32_t w, uint32_t h) override { imageSizes.push_back({w, h}); }
  void startFastRendering() override { fast = true; }
  void endFastRendering() override {
    fast = false;
    ++endFastCount;
  }
  std::optional<Eigen::Vector3f> pick(float x, float y) override {
    picks.push_back({x, y});
    return pickAnswer ? pickAnswer(x, y) : std::nullopt;
  }
  double julianDay() const override { return jd; }
  void setJulianDay(double day) override { jd = day; }
  float longitude() const override { return sunLongitude; }
  void setBackgroundSettings(const HXSIBackgroundSettings& s) override { sun = s; }
  view::SceneBox sceneBox() const override { return box; }
  bool isCameraLinked() const override { return linked; }
  void setShouldSkipNextFrame(bool skip) override { skipMark = skip; }
  void dateTimeChanged(const HXSIDateTime& dateTime) override { dateTimes.push_back(dateTime); }
  bool requestCamera(HXSICamera* c) override {
    if (!hostCamera) return false;
    *c = *hostCamera;
    return true;
  }
  bool requestBackgroundSettings(HXSIBackgroundSettings* s) override {
    if (!hostSun) return false;
    *s = *hostSun;
    return true;
  }

  Eigen::Vector3f position() const { return {camera.position[0], camera.position[1], camera.position[2]}; }
  Eigen::Vector3f direction() const { return {camera.direction[0], camera.direction[1], camera.direction[2]}; }

  engine::Camera camera;
  int setCameraCount = 0;
  int setCameraDepth = 0;
  int deepestSetCamera = 0;
  std::function<void()> whileSettingCamera;
  std::vector<ImageSize> imageSizes;
  bool fast = false;
  int endFastCount = 0;
  std::function<std::optional<Eigen::Vector3f>(float, float)> pickAnswer;
  std::vector<Eigen::Vector2f> picks;
  double jd = 2460000.5;
  float sunLongitude = 0;
  std::optional<HXSIBackgroundSettings> sun;
  view::SceneBox box{Eigen::Vector3f(-50, -50, 0), Eigen::Vector3f(50, 50, 100)};
  bool linked = false;
  bool skipMark = false;
  std::vector<HXSIDateTime> dateTimes;
  std::optional<HXSICamera> hostCamera;
  std::optional<HXSIBackgroundSettings> hostSun;
};

class FakeSurface final : public RenderViewSurface {
 public:
  view::ViewSize boundsSize() const override { return size; }
  view::ViewPoint pointerLocation() const override { return pointer; }
  uint32_t pressedMouseButtons() const override { return buttons; }
  view::Modifiers modifiers() const override { return mods; }
  bool isKeyWindow() const override { return keyWindow; }

  view::ViewSize size{900, 600};
  view::ViewPoint pointer{450, 300};
  uint32_t buttons = 0;
  view::Modifiers mods;
  bool keyWindow = true;
};

class CountingDelegate final : public HalvixRenderViewDelegate {
 public:
  void renderViewDidMoveCamera(HalvixRenderView&) override { ++moved; }
  void renderViewDidEndCameraMovement(HalvixRenderView&) override { ++ended; }
  void renderViewDidUpdateDateTime(HalvixRenderView&) override { ++dateUpdated; }
  int moved = 0;
  int ended = 0;
  int dateUpdated = 0;
};

// A view with input enabled over the fakes, on the manual loop.
struct ViewFixture : ::testing::Test {
  ViewFixture() : view(loop, surface, [this] { return loop.now; }) {
    view.setRenderer(renderer);
    view.setDelegate(&delegate);
    view.isUserInteractionEnabled = true;
  }
  static constexpr double kTick = HalvixRenderView::kInputInterval;

  ManualLoop loop;
  FakeSurface surface;
  std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
  CountingDelegate delegate;
  HalvixRenderView view;
};

}  // namespace viewtest
