// The named light and image settings, one list for the whole process: the user defaults hold
// it under "LightImageSettings", every window's copy follows the stored list, and each change
// reads the stored list again before it writes the whole list back, so a set saved in one
// window is never erased by a save in another.
//
// Stored data that cannot be read is kept under "LightImageSettingsUnreadable" (and logged
// when it first lands there) before anything overwrites it; the list then starts empty.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/panels/LightImageSettings.h"
#include "platform/Signal.h"
#include "platform/UserDefaults.h"

extern const char* const LightImageSettingsKey;
extern const char* const LightImageSettingsUnreadableKey;

class LightImageSettingsList {
 public:
  explicit LightImageSettingsList(platform::UserDefaults& defaults);
  LightImageSettingsList(const LightImageSettingsList&) = delete;
  LightImageSettingsList& operator=(const LightImageSettingsList&) = delete;

  const std::vector<LightImageSettings>& sets() const { return sets_; }
  // Position of the first set whose name equals `name` exactly; -1 if none.
  int getSettingsIndex(const std::string& name) const;

  // Replaces the first set of the same name in place, or appends the set.
  void save(const LightImageSettings& settings);
  // Removes the first set of that name; nothing when there is none.
  void remove(const std::string& name);

  // Called after the list changed, in this window or another.
  [[nodiscard]] platform::Subscription observe(std::function<void()> onChange) {
    return changed_.subscribe(std::move(onChange));
  }

 private:
  void reload();
  void store();

  platform::UserDefaults& defaults_;
  std::vector<LightImageSettings> sets_;
  platform::Signal<> changed_;
  platform::Subscription defaultsObservation_;
};
