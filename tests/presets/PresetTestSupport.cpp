#include "PresetTestSupport.h"

#include <cctype>
#include <cmath>

#include "engine/CameraHelpers.h"

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

void ExpectSameCommonFields(const Preset& expected, const Preset& actual) {
  EXPECT_EQ(actual.guid, expected.guid);
  EXPECT_EQ(actual.isOwn, expected.isOwn);
  EXPECT_EQ(actual.type, expected.type);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.useTime, expected.useTime);
  EXPECT_EQ(actual.julianDay, expected.julianDay);
  EXPECT_EQ(actual.latitude, expected.latitude);
  EXPECT_EQ(actual.longitude, expected.longitude);
  EXPECT_EQ(actual.sunAzimuth, expected.sunAzimuth);
  EXPECT_EQ(actual.tag, expected.tag);
  EXPECT_EQ(actual.extraText, expected.extraText);
}

void ExpectSameView(const ViewPreset& expected, const ViewPreset& actual) {
  ExpectSameCommonFields(expected, actual);
  EXPECT_EQ(actual.noCamera, expected.noCamera);
  EXPECT_EQ(actual.position, expected.position);
  EXPECT_EQ(actual.orientation.coeffs(), expected.orientation.coeffs());
  EXPECT_EQ(actual.fov, expected.fov);
  EXPECT_EQ(actual.viewTag, expected.viewTag);
  EXPECT_EQ(actual.eyeHeight, expected.eyeHeight);
}

void ExpectSameKeyFrames(const std::vector<CameraKeyFrame>& expected,
                         const std::vector<CameraKeyFrame>& actual) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("key frame " + std::to_string(i));
    EXPECT_EQ(actual[i].time, expected[i].time);
    EXPECT_EQ(actual[i].position, expected[i].position);
    EXPECT_EQ(actual[i].orientation.coeffs(), expected[i].orientation.coeffs());
    EXPECT_EQ(actual[i].fov, expected[i].fov);
    EXPECT_EQ(actual[i].julianDay, expected[i].julianDay);
    EXPECT_EQ(actual[i].latitude, expected[i].latitude);
    EXPECT_EQ(actual[i].longitude, expected[i].longitude);
    EXPECT_EQ(actual[i].sunAzimuth, expected[i].sunAzimuth);
    EXPECT_EQ(actual[i].tag, expected[i].tag);
  }
}

ViewPreset MakeView(const wxString& name, const Eigen::Vector3f& position, float yawDegrees,
                    float pitchDegrees) {
  const float toRadians = 3.14159265f / 180.0f;
  return ViewPreset(name, position,
                    engine::CalcOrientation(yawDegrees * toRadians, pitchDegrees * toRadians), 0.8f, 0.0f,
                    66.0f, true, 2460000.25, 35.5, 139.5, 12.5f, 0);
}

CameraKeyFrame MakeKey(double time, const Eigen::Vector3f& position, float fov) {
  CameraKeyFrame key;
  key.time = time;
  key.position = position;
  key.orientation = Eigen::Quaternionf::Identity();
  key.fov = fov;
  key.julianDay = 2460000.5;
  key.latitude = 35.0;
  key.longitude = 139.0;
  key.sunAzimuth = 0.0f;
  key.tag = -1;
  return key;
}
