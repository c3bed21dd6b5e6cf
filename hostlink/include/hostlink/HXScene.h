// A view saved in the host's model: camera, optionally a date and time for the sun, and the
// site. The client hands all views over as one keyed archive whose root is an array of
// HXScene objects; the archive keys below are the format both ends must use.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/KeyedArchive.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

struct HXScene {
  std::optional<std::string> name;  // nil when the host's view has none
  HXSIVector3 eye{};                // inches, Z up
  HXSIVector3 direction{};
  HXSIVector3 up{};
  float fovY = 0;       // vertical, radians
  bool useTime = false;  // the view carries a date and time for the sun
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t min = 0;
  int32_t sec = 0;
  float latitude = 0;   // degrees
  float longitude = 0;  // degrees
  float sunAzimuth = 0;  // as the host stores it; only carried along

  void encodeWithCoder(hostlink::KeyedEncoder& coder) const;
  // Starts from an empty record; keys the archive lacks stay nil, 0 or NO.
  static HXScene initWithCoder(const hostlink::KeyedDecoder& coder);

  bool operator==(const HXScene& other) const = default;
};

// The client's scene archive: the root array of HXScene objects.
std::vector<uint8_t> HXSceneArchive(const std::vector<HXScene>& scenes);
// Throws hostlink::ArchiveError for anything but such an archive.
std::vector<HXScene> HXSceneUnarchive(std::span<const uint8_t> archive);
