// Fixtures shared by the preset tests: hex byte literals, field-by-field comparisons and
// small presets of every type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/CameraHelpers.h"
#include "presets/Preset.h"

// "3F FF 80" -> {0x3F, 0xFF, 0x80}; spaces and line breaks are ignored.
std::vector<uint8_t> HexBytes(const std::string& hex);

void ExpectSameCommonFields(const Preset& expected, const Preset& actual);
void ExpectSameView(const ViewPreset& expected, const ViewPreset& actual);
void ExpectSameKeyFrames(const std::vector<CameraKeyFrame>& expected,
                         const std::vector<CameraKeyFrame>& actual);

ViewPreset MakeView(const wxString& name, const Eigen::Vector3f& position, float yawDegrees,
                    float pitchDegrees = 0.0f);
CameraKeyFrame MakeKey(double time, const Eigen::Vector3f& position, float fov);

template <typename T>
const T& As(const std::shared_ptr<Preset>& preset) {
  const T* typed = dynamic_cast<const T*>(preset.get());
  if (!typed) throw std::runtime_error("preset of the wrong class");
  return *typed;
}

// Records what animations send to the engine.
class FakeEngine : public AnimationEngine {
 public:
  FakeEngine() {
    // Lens settings an animation must never touch.
    queued.target[0] = 7;
    queued.target[1] = 8;
    queued.target[2] = 9;
    queued.dof = true;
    queued.apertureRadius = 0.25f;
    queued.focusDistance = 42;
    queued.direction[0] = -1;
    queued.up[2] = 1;
    queued.fov = 0.5f;
  }
  engine::Camera QueuedCamera() const override { return queued; }
  Eigen::Quaternionf GetQueuedCameraOrientation() const override {
    return engine::CalcOrientation(
        Eigen::Vector3f(queued.direction[0], queued.direction[1], queued.direction[2]));
  }
  void SetCamera(const engine::Camera& camera) override {
    queued = camera;
    ++cameraCount;
  }
  void SetJulianDay(double julianDay) override { this->julianDay = julianDay; }

  Eigen::Vector3f Position() const {
    return Eigen::Vector3f(queued.position[0], queued.position[1], queued.position[2]);
  }
  Eigen::Vector3f Direction() const {
    return Eigen::Vector3f(queued.direction[0], queued.direction[1], queued.direction[2]);
  }
  Eigen::Vector3f Up() const { return Eigen::Vector3f(queued.up[0], queued.up[1], queued.up[2]); }

  engine::Camera queued;
  int cameraCount = 0;
  std::optional<double> julianDay;
};
