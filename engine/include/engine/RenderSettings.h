// Every rendering parameter the main thread queues, as one value. The engine keeps two
// snapshots of it: the queued one, which the setters write, and the applied one, which the
// rendering thread compares with it once per pass before applying, group by group, what
// changed. Comparisons are exact: a NaN never equals itself, so a broken value is applied
// again rather than silently kept.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/EngineTypes.h"

namespace engine {

struct ImageSize {
  uint32_t width = 800;
  uint32_t height = 600;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// What the environment shows: a simulated sky for the preset and the sun's moment, or a
// background image turned by an offset.
struct BackgroundSettings {
  int32_t type = BackgroundType_SimulatedSky;
  int32_t simulationType = BackgroundSimulation_ClearSky;
  SunSettings sun{0.0f, 35.68f, 139.69f, 2459945.91667, 9.0f};
  std::wstring textureName = L"dummy";
  int32_t offset = 0;  // degrees
  friend bool operator==(const BackgroundSettings&, const BackgroundSettings&) = default;
};

struct LightSettings {
  LightFactors factors{10, 1000, 10, 10};
  float pointLightRadius = 0;
  float physicalLightDiameter = 0;
  friend bool operator==(const LightSettings&, const LightSettings&) = default;
};

struct TerminationSettings {
  int32_t criteria = TerminationCriteria_Samples;
  int32_t value = 30;
  friend bool operator==(const TerminationSettings&, const TerminationSettings&) = default;
};

// Exposure and gamma only change the conversion of the accumulated image.
struct ToneSettings {
  float exposure = 1.0f;
  float gamma = 1.8f;
  friend bool operator==(const ToneSettings&, const ToneSettings&) = default;
};

struct RenderSettings {
  ImageSize imageSize;
  bool fastRendering = false;
  Camera camera;
  BackgroundSettings background;
  LightSettings lights;
  TerminationSettings termination;
  ToneSettings tone;
};

// The groups the update applies one by one, in this order.
enum class SettingsGroup : uint8_t { ImageSize, FastRendering, Camera, Background, Lights, Termination, Tone, Count };

// A set of groups: those that changed between two snapshots.
class SettingsGroups {
 public:
  SettingsGroups() = default;
  SettingsGroups(std::initializer_list<SettingsGroup> groups) {
    for (SettingsGroup group : groups) Add(group);
  }
  bool Has(SettingsGroup group) const { return bits_.test(Index(group)); }
  bool HasAny(const SettingsGroups& groups) const { return (bits_ & groups.bits_).any(); }
  void Add(SettingsGroup group) { bits_.set(Index(group)); }
  void Add(const SettingsGroups& groups) { bits_ |= groups.bits_; }
  bool Empty() const { return bits_.none(); }
  static SettingsGroups All() {
    SettingsGroups all;
    all.bits_.set();
    return all;
  }

 private:
  static size_t Index(SettingsGroup group) { return static_cast<size_t>(group); }
  std::bitset<static_cast<size_t>(SettingsGroup::Count)> bits_;
};

// The groups of `queued` that differ from `applied`.
SettingsGroups ChangedGroups(const RenderSettings& queued, const RenderSettings& applied);

// What the rendering thread applied last. A group counts as changed, whatever is queued, until
// it is first applied and after it is invalidated: that is how a change outside the settings
// (a new camera object, a rebuilt scene, a new environment) has a group applied again.
class AppliedSettings {
 public:
  const RenderSettings& Values() const { return values_; }
  // The groups the next update must apply.
  SettingsGroups Compare(const RenderSettings& queued) const;
  // Everything queued is now applied.
  void Take(const RenderSettings& queued);
  void Invalidate(SettingsGroup group) { stale_.Add(group); }
  // True while the group has not been applied since it was invalidated.
  bool Stale(SettingsGroup group) const { return stale_.Has(group); }
  void InvalidateAll() { stale_ = SettingsGroups::All(); }

 private:
  RenderSettings values_;
  SettingsGroups stale_ = SettingsGroups::All();
};

}  // namespace engine
