// Comparing the queued settings with the applied ones, group by group.
#include "engine/RenderSettings.h"

namespace engine {

SettingsGroups ChangedGroups(const RenderSettings& queued, const RenderSettings& applied) {
  SettingsGroups changed;
  const auto compare = [&changed](SettingsGroup group, const auto& a, const auto& b) {
    if (!(a == b)) changed.Add(group);
  };
  compare(SettingsGroup::ImageSize, queued.imageSize, applied.imageSize);
  compare(SettingsGroup::FastRendering, queued.fastRendering, applied.fastRendering);
  compare(SettingsGroup::Camera, queued.camera, applied.camera);
  compare(SettingsGroup::Background, queued.background, applied.background);
  compare(SettingsGroup::Lights, queued.lights, applied.lights);
  compare(SettingsGroup::Termination, queued.termination, applied.termination);
  compare(SettingsGroup::Tone, queued.tone, applied.tone);
  return changed;
}

SettingsGroups AppliedSettings::Compare(const RenderSettings& queued) const {
  SettingsGroups changed = ChangedGroups(queued, values_);
  changed.Add(stale_);
  return changed;
}

void AppliedSettings::Take(const RenderSettings& queued) {
  values_ = queued;
  stale_ = SettingsGroups{};
}

}  // namespace engine
