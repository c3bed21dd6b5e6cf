#include "presets/ViewPresetPlayCameraPathAnimation.h"

#include <algorithm>

#include "engine/DateHelpers.h"

ViewPresetPlayCameraPathAnimation::ViewPresetPlayCameraPathAnimation(
    AnimationEngine* engine_, AnimationClock clock_, std::vector<CameraKeyFrame> keyFrames_,
    bool useTime_)
    : PresetAnimation(engine_, std::move(clock_)),
      keyFrames(std::move(keyFrames_)),
      useTime(useTime_) {}

void ViewPresetPlayCameraPathAnimation::ShowKey(const CameraKeyFrame& key) {
  if (useTime) engine->SetJulianDay(key.julianDay);
  ShowCamera(key.position, engine::CalcDirection(key.orientation), engine::CalcUp(key.orientation), key.fov);
}

void ViewPresetPlayCameraPathAnimation::start() {
  if (keyFrames.empty()) {
    done();
    return;
  }
  startTime = Now();
  duration = keyFrames.back().time;
  nextKey = 0;
  ShowKey(keyFrames.front());
}

void ViewPresetPlayCameraPathAnimation::tick() {
  if (isDone || isCancelled) {
    done();
    return;
  }
  const double elapsed = Now() - startTime;
  if (!(elapsed <= duration)) {
    done();
    return;
  }
  // Keys of equal time are passed together, so a segment never has zero length.
  while (nextKey < keyFrames.size() && keyFrames[nextKey].time <= elapsed) ++nextKey;
  if (nextKey == keyFrames.size()) {
    done();
    return;
  }
  // Before the first key there is no segment yet: hold the first key.
  if (nextKey == 0) {
    ShowKey(keyFrames.front());
    return;
  }

  const CameraKeyFrame& a = keyFrames[nextKey - 1];
  const CameraKeyFrame& b = keyFrames[nextKey];
  // A clock set back behind the current segment holds its start rather than extrapolating.
  const double s = std::clamp((elapsed - a.time) / (b.time - a.time), 0.0, 1.0);
  const auto f = static_cast<float>(s);

  const Eigen::Vector3f position = a.position + (b.position - a.position) * f;
  const Eigen::Quaternionf orientation = engine::RemoveRoll(a.orientation.slerp(f, b.orientation));
  if (useTime) engine->SetJulianDay(engine::InterpolateJulianDay(a.julianDay, b.julianDay, s));
  const auto fov = static_cast<float>(a.fov + (static_cast<double>(b.fov) - a.fov) * s);
  ShowCamera(position, engine::CalcDirection(orientation), engine::CalcUp(orientation), fov);
}

void ViewPresetPlayCameraPathAnimation::doFinalRender() {
  if (keyFrames.empty()) return;
  ShowKey(keyFrames.back());
  isDone = true;
}
