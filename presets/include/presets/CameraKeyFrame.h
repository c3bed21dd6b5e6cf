// One sample of a camera path: where the camera is, where it looks, and the sun's date, at a
// time measured from the start of the animation.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstddef>
#include <cstdint>

class wxDataOutputStream;
class PresetRecordReader;

struct CameraKeyFrame {
  double time = 0;  // seconds from the start of the animation
  Eigen::Vector3f position = Eigen::Vector3f::Zero();
  Eigen::Quaternionf orientation = Eigen::Quaternionf(0, 0, 0, 0);  // coefficients x, y, z, w
  float fov = 0;                                                    // vertical, radians
  double julianDay = 0;
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  float sunAzimuth = 0;  // carried from the view the key was made from; never applied
  int32_t tag = 0;       // opaque; carried from the view the key was made from

  // Size of one key frame in a record: thirteen reals and one int32.
  static constexpr size_t kRecordBytes = 13 * 10 + 4;

  void Serialize(wxDataOutputStream& out) const;
  void Deserialize(PresetRecordReader& in);
};
