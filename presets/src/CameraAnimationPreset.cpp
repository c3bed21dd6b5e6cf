#include <wx/datstrm.h>

#include "presets/Preset.h"
#include "presets/PresetRecord.h"
#include "presets/ViewPresetPlayCameraPathAnimation.h"

namespace {

// Key frames store their date relative to this day (2000-01-02 12:00 UT), which keeps the
// stored value small.
constexpr double kKeyFrameJulianDayBase = 2451546.0;

// The smallest nested view record: type code, common part and view part with empty strings.
constexpr size_t kMinViewRecordBytes = 68 + 98;

}  // namespace

void CameraKeyFrame::Serialize(wxDataOutputStream& out) const {
  out.WriteDouble(time);
  for (int i = 0; i < 3; ++i) out.WriteDouble(position[i]);
  for (int i = 0; i < 4; ++i) out.WriteDouble(orientation.coeffs()[i]);  // x, y, z, w
  out.WriteDouble(fov);
  out.WriteDouble(julianDay - kKeyFrameJulianDayBase);
  out.WriteDouble(latitude);
  out.WriteDouble(longitude);
  out.WriteDouble(sunAzimuth);
  out.Write32(static_cast<wxUint32>(tag));
}

void CameraKeyFrame::Deserialize(PresetRecordReader& in) {
  time = in.ReadReal();
  for (int i = 0; i < 3; ++i) position[i] = in.ReadRealFloat();
  for (int i = 0; i < 4; ++i) orientation.coeffs()[i] = in.ReadRealFloat();
  fov = in.ReadRealFloat();
  julianDay = in.ReadReal() + kKeyFrameJulianDayBase;
  latitude = in.ReadReal();
  longitude = in.ReadReal();
  sunAzimuth = in.ReadRealFloat();
  tag = in.ReadInt32();
}

CameraAnimationPreset::CameraAnimationPreset() { type = PresetType_CameraPath; }

CameraAnimationPreset::CameraAnimationPreset(const wxString& name_, bool useTime_,
                                             double julianDay_, double latitude_, double longitude_,
                                             float sunAzimuth_, int tag_)
    : Preset(PresetType_CameraPath, name_, useTime_, julianDay_, latitude_, longitude_, sunAzimuth_,
             tag_) {}

void CameraAnimationPreset::Serialize(wxDataOutputStream& out) const {
  Preset::Serialize(out);
  out.Write32(static_cast<wxUint32>(keyFrames.size()));
  for (const CameraKeyFrame& key : keyFrames) key.Serialize(out);
}

void CameraAnimationPreset::Deserialize(PresetRecordReader& in) {
  Preset::Deserialize(in);
  keyFrames.resize(in.ReadCount(CameraKeyFrame::kRecordBytes, "key frames"));
  for (CameraKeyFrame& key : keyFrames) key.Deserialize(in);
}

std::unique_ptr<PresetAnimation> CameraAnimationPreset::CreateAnimation(
    AnimationEngine* engine, AnimationClock clock) const {
  if (keyFrames.empty() || !engine) return nullptr;
  return std::make_unique<ViewPresetPlayCameraPathAnimation>(engine, std::move(clock), keyFrames,
                                                             useTime);
}

CameraKeyAnimationPreset::CameraKeyAnimationPreset() { type = PresetType_KeyFrameAnimation; }

CameraKeyAnimationPreset::CameraKeyAnimationPreset(const std::vector<ViewPreset>& views_,
                                                   const wxString& name_, bool useTime_,
                                                   double julianDay_, double latitude_,
                                                   double longitude_, float sunAzimuth_, int tag_)
    : CameraAnimationPreset(name_, useTime_, julianDay_, latitude_, longitude_, sunAzimuth_, tag_),
      views(views_) {
  type = PresetType_KeyFrameAnimation;
}

void CameraKeyAnimationPreset::Serialize(wxDataOutputStream& out) const {
  CameraAnimationPreset::Serialize(out);
  out.Write32(static_cast<wxUint32>(views.size()));
  for (const ViewPreset& view : views) view.Serialize(out);
}

void CameraKeyAnimationPreset::Deserialize(PresetRecordReader& in) {
  CameraAnimationPreset::Deserialize(in);
  views.resize(in.ReadCount(kMinViewRecordBytes, "views"));
  for (ViewPreset& view : views) {
    if (in.ReadInt32() != PresetType_View) {
      throw PresetRecordError("record nests a view with another type code");
    }
    view.Deserialize(in);
  }
}

TourAnimationPreset::TourAnimationPreset() { type = PresetType_TourAnimation; }
