#include "presets/PresetRecord.h"

#include "presets/Preset.h"

namespace {

std::shared_ptr<Preset> MakeDefaultPreset(int32_t type) {
  switch (type) {
    case PresetType_View:
      return std::make_shared<ViewPreset>();
    case PresetType_CameraPath:
      return std::make_shared<CameraAnimationPreset>();
    case PresetType_KeyFrameAnimation:
      return std::make_shared<CameraKeyAnimationPreset>();
    case PresetType_TourAnimation:
      return std::make_shared<TourAnimationPreset>();
    default:
      return nullptr;
  }
}

}  // namespace

PresetReadResult ReadPresetRecord(const void* data, size_t size) {
  PresetReadResult result;
  try {
    PresetRecordReader in(data, size);
    const int32_t type = in.ReadInt32();
    std::shared_ptr<Preset> preset = MakeDefaultPreset(type);
    if (!preset) {
      result.error = "record has the unknown type code " + std::to_string(type);
      return result;
    }
    preset->Deserialize(in);
    result.preset = std::move(preset);
  } catch (const PresetRecordError& error) {
    result.error = error.what();
  }
  return result;
}

std::vector<uint8_t> WritePresetRecord(const Preset& preset) {
  wxMemoryOutputStream memory;
  {
    wxDataOutputStream out(memory, wxConvUTF8);
    out.BigEndianOrdered(false);
    preset.Serialize(out);
  }
  std::vector<uint8_t> bytes(memory.GetSize());
  if (!bytes.empty()) memory.CopyTo(bytes.data(), bytes.size());
  return bytes;
}
