// Reading preset records from arbitrary bytes: whatever comes back from the host's model must
// be refused or read, never crash, read out of bounds or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "presets/Preset.h"
#include "presets/PresetRecord.h"

namespace {

// Valid records of every type. Random bytes rarely get past a record's identifier, so the
// input also damages these: the first byte picks one, the rest is XORed over it and the input's
// length cuts it.
std::vector<std::vector<uint8_t>> MakeSeeds() {
  ViewPreset view("view", Eigen::Vector3f(1, 2, 3), Eigen::Quaternionf::Identity(), 0.8f, 0, 60,
                  true, 2460000.5, 35, 139, 0, 0);
  CameraAnimationPreset path("path", true, 2460000.5, 35, 139, 0, -1);
  CameraKeyFrame key;
  key.orientation = Eigen::Quaternionf::Identity();
  path.keyFrames = {key, key};
  path.keyFrames[1].time = 1;
  ViewPreset other = view;
  other.position = Eigen::Vector3f(400, 0, 0);
  const CameraKeyAnimationPreset keys({view, other}, 200, "keys", false, 2460000.5, 35, 139, 0, -1,
                                      1, 1);
  const TourAnimationPreset tour({view, other}, "tour", false, 2460000.5, 35, 139, 0, -1, 1, 1, 1,
                                 1);
  return {WritePresetRecord(view), WritePresetRecord(path), WritePresetRecord(keys),
          WritePresetRecord(tour)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = MakeSeeds();
  ReadPresetRecord(data, size);

  if (size == 0) return 0;
  std::vector<uint8_t> damaged = seeds[data[0] % seeds.size()];
  const size_t edits = size - 1;
  for (size_t i = 0; i < edits && i < damaged.size(); ++i) damaged[i] ^= data[1 + i];
  if (edits < damaged.size() && data[0] >= 128) damaged.resize(edits);
  ReadPresetRecord(damaged.data(), damaged.size());
  return 0;
}
