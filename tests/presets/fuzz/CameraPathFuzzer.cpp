// Reading camera-path files from arbitrary bytes: never a crash or an out-of-bounds read, and
// whatever is read is a camera path that can be played: finite keys half a second apart, each
// looking somewhere, no more keys than the file has lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "presets/CameraPathFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CameraPathReadResult read = ReadCameraPath(std::span<const uint8_t>(data, size), 0.8f);
  // Every line needs at least eleven characters (six fields, five delimiters) and a line end.
  if (read.keyFrames.size() > size / 12 + 1) std::abort();
  for (size_t k = 0; k < read.keyFrames.size(); ++k) {
    const CameraKeyFrame& key = read.keyFrames[k];
    if (key.time != 0.5 * static_cast<double>(k)) std::abort();
    if (!key.position.allFinite() || !key.orientation.coeffs().allFinite()) std::abort();
    if (std::abs(key.orientation.norm() - 1.0f) > 1e-3f) std::abort();
  }
  if (read.problem && read.problem->line > size + 1) std::abort();
  return 0;
}
