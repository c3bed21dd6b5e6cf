// Fixtures shared by the preset tests: hex byte literals, field-by-field comparisons and
// small presets of every type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
