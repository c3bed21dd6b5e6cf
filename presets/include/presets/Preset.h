// The things a user keeps in a model and replays: a view, a recorded or imported camera path,
// a key-frame animation through several views, or a tour that stops at each view. Every preset
// writes itself into a binary record stored in the host's model and reads itself back from one.
#pragma once

#include <wx/string.h>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cstdint>
#include <memory>
#include <vector>

#include "presets/AnimationEngine.h"
#include "presets/CameraKeyFrame.h"
#include "presets/PresetAnimation.h"

class wxDataOutputStream;
class PresetRecordReader;
class SimpleSpline;

// The type code that opens every record.
enum PresetType : int32_t {
  PresetType_View = 0,
  PresetType_CameraPath = 1,
  PresetType_KeyFrameAnimation = 2,
  PresetType_TourAnimation = 3,
};

class Preset {
 public:
  // A fresh identifier; own; every value zero or empty.
  Preset();
  virtual ~Preset() = default;

  // Appends the complete record, type code first.
  virtual void Serialize(wxDataOutputStream& out) const;
  // Reads a record whose type code the caller has already consumed, overwriting every stored
  // field (the identifier included); `jump` is left alone. Throws PresetRecordError.
  virtual void Deserialize(PresetRecordReader& in);

  // The animation that plays this preset, or null when there is nothing to play (or no
  // engine). It copies what it plays, so the preset may change or go away while it runs.
  virtual std::unique_ptr<PresetAnimation> CreateAnimation(AnimationEngine* engine,
                                                           AnimationClock clock) const;

  wxString guid;      // 36 characters, hex 8-4-4-4-12; names the stored record
  bool isOwn = true;  // false: imported, cannot be deleted or updated
  bool jump = false;  // show a view at once instead of moving to it; never stored
  int32_t type = 0;   // PresetType
  wxString name;
  bool useTime = false;  // the animation also sets the sun's date
  double julianDay = 0;
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  float sunAzimuth = 0;  // from an imported host view; stored, never applied
  int32_t tag = 0;       // opaque, carried along
  wxString extraText;    // opaque, carried along

 protected:
  // The values every concrete preset takes from its maker; the identifier is fresh.
  Preset(PresetType type, const wxString& name, bool useTime, double julianDay, double latitude,
         double longitude, float sunAzimuth, int tag);
  Preset(const Preset&) = default;
  Preset& operator=(const Preset&) = default;
};

class ViewPreset : public Preset {
 public:
  ViewPreset();
  ViewPreset(const wxString& name, const Eigen::Vector3f& position,
             const Eigen::Quaternionf& orientation, float fov, float viewTagValue, float eyeHeight,
             bool useTime, double julianDay, double latitude, double longitude, float sunAzimuth,
             int tag);
  // A copy keeps the identifier of the view it was copied from.
  ViewPreset(const ViewPreset&) = default;
  ViewPreset& operator=(const ViewPreset&) = default;

  void Serialize(wxDataOutputStream& out) const override;
  void Deserialize(PresetRecordReader& in) override;
  std::unique_ptr<PresetAnimation> CreateAnimation(AnimationEngine* engine,
                                                   AnimationClock clock) const override;

  bool noCamera = false;  // a view without camera settings cannot be played
  Eigen::Vector3f position = Eigen::Vector3f::Zero();  // model units
  Eigen::Quaternionf orientation = Eigen::Quaternionf(0, 0, 0, 0);
  float fov = 0;        // vertical, radians
  int32_t viewTag = 0;  // opaque, carried along
  float eyeHeight = 0;  // the window's eye height when the view was taken
};

class CameraAnimationPreset : public Preset {
 public:
  CameraAnimationPreset();
  // No key frames yet: recording and import append them.
  CameraAnimationPreset(const wxString& name, bool useTime, double julianDay, double latitude,
                        double longitude, float sunAzimuth, int tag);

  void Serialize(wxDataOutputStream& out) const override;
  void Deserialize(PresetRecordReader& in) override;
  std::unique_ptr<PresetAnimation> CreateAnimation(AnimationEngine* engine,
                                                   AnimationClock clock) const override;

  std::vector<CameraKeyFrame> keyFrames;  // ascending time, the first at 0
};

// Glides along a smooth curve through its views, limited in speed and in turning rate.
class CameraKeyAnimationPreset : public CameraAnimationPreset {
 public:
  CameraKeyAnimationPreset();
  // `speed` in model units per second; the stays in seconds. No views: no key frames.
  CameraKeyAnimationPreset(const std::vector<ViewPreset>& views, float speed, const wxString& name,
                           bool useTime, double julianDay, double latitude, double longitude,
                           float sunAzimuth, int tag, float firstStay, float lastStay);

  void Serialize(wxDataOutputStream& out) const override;
  void Deserialize(PresetRecordReader& in) override;

  // The views the key frames were built from, so the animation can be split back into views.
  std::vector<ViewPreset> views;

 protected:
  // Stores the views without building key frames.
  CameraKeyAnimationPreset(const std::vector<ViewPreset>& views, const wxString& name, bool useTime,
                           double julianDay, double latitude, double longitude, float sunAzimuth,
                           int tag);

  // Appends ten key frames along one stretch of `curve` starting at point `startIndex`,
  // advancing `time`; returns the yaw offset (whole turns) that keeps the next stretch's yaw
  // continuous.
  float MakeInterpolation(const SimpleSpline& curve, int startIndex, float yawFrom, float yawTo,
                          float pitchFrom, float pitchTo, float speed, float fov, double& time,
                          double julianDay, double latitude, double longitude, float sunAzimuth,
                          int tag, float yawOffset);

 private:
  void BuildBetweenTwoViews(float speed, float firstStay, float lastStay);
  void BuildAlongCurve(float speed, double julianDay, double latitude, double longitude,
                       float sunAzimuth, float firstStay, float lastStay);
};

// Stops at each view for a while and moves straight from one to the next.
class TourAnimationPreset : public CameraKeyAnimationPreset {
 public:
  TourAnimationPreset();
  TourAnimationPreset(const std::vector<ViewPreset>& views, const wxString& name, bool useTime,
                      double julianDay, double latitude, double longitude, float sunAzimuth,
                      int tag, float firstStay, float lastStay, float transitionTime,
                      float middleStay);
};
