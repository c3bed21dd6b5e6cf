// A named set of the eight lighting and tone values of a model window, in the units of the
// renderer bridge's properties (ambient as the window shows it; the engine gets 50 times it).
// The list of sets is kept in the user defaults as one keyed archive whose root is an array of
// "LightImageSettings" objects, readable by the other platform's unarchiver.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hostlink/KeyedArchive.h"

struct LightImageSettings {
  std::string name;  // compared exactly, letter case included
  float physical = 0;
  float ambient = 0;
  float artificial = 0;
  float lem = 0;
  float pointLightRadius = 0;
  float physicalLightDiameter = 0;
  float exposure = 0;
  float gamma = 0;

  void encodeWithCoder(hostlink::KeyedEncoder& coder) const;
  // Throws hostlink::ArchiveError for a value that is not a finite number.
  static LightImageSettings initWithCoder(const hostlink::KeyedDecoder& coder);

  bool operator==(const LightImageSettings&) const = default;
};

std::vector<uint8_t> LightImageSettingsArchive(const std::vector<LightImageSettings>& sets);
// Throws hostlink::ArchiveError for anything but such an archive.
std::vector<LightImageSettings> LightImageSettingsUnarchive(std::span<const uint8_t> archive);
