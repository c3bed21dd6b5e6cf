#include "app/presets/MovieSettings.h"

const char* const HalvixDefaultKey_MovieType = "MovieType";
const char* const HalvixDefaultKey_MovieWidth = "MovieWidth";
const char* const HalvixDefaultKey_MovieHeight = "MovieHeight";
const char* const HalvixDefaultKey_MovieBitRate = "MovieBitRate";
const char* const HalvixDefaultKey_MovieShouldUseDefaultBitRate = "MovieShouldUseDefaultBitRate";
const char* const HalvixDefaultKey_MovieFrameRate = "MovieFrameRate";
const char* const HalvixDefaultKey_MovieCameraSpeed = "MovieCameraSpeed";
const char* const HalvixDefaultKey_MovieShouldPreview = "MovieShouldPreview";

namespace {
const char* const kMpeg4 = "video/mp4";
}  // namespace

const std::vector<MovieType>& movieTypes() {
  static const std::vector<MovieType> types = {
      {"video/x-m4v", "iTunes (.m4v, H264)"},
      {kMpeg4, "MPEG-4 (.mp4, H.264)"},
      {"video/quicktime", "Quicktime (.mov, H.264)"},
  };
  return types;
}

const std::vector<AntialiasMode>& antialiasModes() {
  static const std::vector<AntialiasMode> modes = {{"4x", "4x"}, {"16x", "16x"}, {"64x", "64x"}};
  return modes;
}

void registerMovieDefaults(platform::UserDefaults& defaults) {
  using Value = platform::DefaultsValue;
  defaults.registerDefaults({
      {HalvixDefaultKey_MovieType, Value{std::string(kMpeg4)}},
      {HalvixDefaultKey_MovieWidth, Value{int64_t{320}}},
      {HalvixDefaultKey_MovieHeight, Value{int64_t{240}}},
      {HalvixDefaultKey_MovieBitRate, Value{int64_t{1500}}},  // units of 1024 bit/s
      {HalvixDefaultKey_MovieShouldUseDefaultBitRate, Value{true}},
      {HalvixDefaultKey_MovieFrameRate, Value{int64_t{30}}},
      {HalvixDefaultKey_MovieCameraSpeed, Value{1.0}},
      {HalvixDefaultKey_MovieShouldPreview, Value{true}},
  });
}
