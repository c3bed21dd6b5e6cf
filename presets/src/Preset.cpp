#include "presets/Preset.h"

#include <wx/datstrm.h>

#include "engine/CameraHelpers.h"
#include "presets/PresetRecord.h"
#include "presets/ViewPresetMoveToAnimation.h"

Preset::Preset() : guid(wxString::FromAscii(engine::GetGuidName().c_str())) {}

Preset::Preset(PresetType type_, const wxString& name_, bool useTime_, double julianDay_,
               double latitude_, double longitude_, float sunAzimuth_, int tag_)
    : Preset() {
  type = type_;
  name = name_;
  useTime = useTime_;
  julianDay = julianDay_;
  latitude = latitude_;
  longitude = longitude_;
  sunAzimuth = sunAzimuth_;
  tag = tag_;
}

void Preset::Serialize(wxDataOutputStream& out) const {
  out.Write32(static_cast<wxUint32>(type));
  out.WriteString(guid);
  out.Write32(isOwn ? 1 : 0);
  out.WriteString(name);
  out.Write32(useTime ? 1 : 0);
  out.WriteDouble(julianDay);
  out.WriteDouble(latitude);
  out.WriteDouble(longitude);
  out.WriteDouble(sunAzimuth);
  out.Write32(static_cast<wxUint32>(tag));
  out.WriteString(extraText);
}

void Preset::Deserialize(PresetRecordReader& in) {
  guid = in.ReadGuid();
  isOwn = in.ReadBool();
  name = in.ReadString();
  useTime = in.ReadBool();
  julianDay = in.ReadReal();
  latitude = in.ReadReal();
  longitude = in.ReadReal();
  sunAzimuth = in.ReadRealFloat();
  tag = in.ReadInt32();
  extraText = in.ReadString();
}

std::unique_ptr<PresetAnimation> Preset::CreateAnimation(AnimationEngine*, AnimationClock) const {
  return nullptr;
}

ViewPreset::ViewPreset() { type = PresetType_View; }

ViewPreset::ViewPreset(const wxString& name_, const Eigen::Vector3f& position_,
                       const Eigen::Quaternionf& orientation_, float fov_, float viewTagValue,
                       float eyeHeight_, bool useTime_, double julianDay_, double latitude_,
                       double longitude_, float sunAzimuth_, int tag_)
    : Preset(PresetType_View, name_, useTime_, julianDay_, latitude_, longitude_, sunAzimuth_,
             tag_),
      position(position_),
      orientation(orientation_),
      fov(fov_),
      viewTag(static_cast<int32_t>(viewTagValue)),
      eyeHeight(eyeHeight_) {}

void ViewPreset::Serialize(wxDataOutputStream& out) const {
  Preset::Serialize(out);
  out.Write32(noCamera ? 1 : 0);
  for (int i = 0; i < 3; ++i) out.WriteDouble(position[i]);
  for (int i = 0; i < 4; ++i) out.WriteDouble(orientation.coeffs()[i]);  // x, y, z, w
  out.WriteDouble(fov);
  out.Write32(static_cast<wxUint32>(viewTag));
  out.WriteDouble(eyeHeight);
}

void ViewPreset::Deserialize(PresetRecordReader& in) {
  Preset::Deserialize(in);
  noCamera = in.ReadBool();
  for (int i = 0; i < 3; ++i) position[i] = in.ReadRealFloat();
  for (int i = 0; i < 4; ++i) orientation.coeffs()[i] = in.ReadRealFloat();
  fov = in.ReadRealFloat();
  viewTag = in.ReadInt32();
  eyeHeight = in.ReadRealFloat();
}

std::unique_ptr<PresetAnimation> ViewPreset::CreateAnimation(AnimationEngine* engine,
                                                             AnimationClock clock) const {
  if (noCamera || !engine) return nullptr;
  return std::make_unique<ViewPresetMoveToAnimation>(engine, std::move(clock), *this);
}
