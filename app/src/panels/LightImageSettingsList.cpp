#include "app/panels/LightImageSettingsList.h"

#include <algorithm>

#include "platform/SystemLog.h"

const char* const LightImageSettingsKey = "LightImageSettings";
const char* const LightImageSettingsUnreadableKey = "LightImageSettingsUnreadable";

LightImageSettingsList::LightImageSettingsList(platform::UserDefaults& defaults) : defaults_(defaults) {
  reload();
  defaultsObservation_ = defaults_.observe([this](const std::string& key) {
    if (key != LightImageSettingsKey) return;
    reload();
    changed_.emit();
  });
}

int LightImageSettingsList::getSettingsIndex(const std::string& name) const {
  const auto found = std::find_if(sets_.begin(), sets_.end(), [&](const auto& s) { return s.name == name; });
  return found == sets_.end() ? -1 : static_cast<int>(found - sets_.begin());
}

void LightImageSettingsList::save(const LightImageSettings& settings) {
  reload();  // another window may have changed the stored list since
  const int index = getSettingsIndex(settings.name);
  if (index >= 0)
    sets_[static_cast<size_t>(index)] = settings;
  else
    sets_.push_back(settings);
  store();
}

void LightImageSettingsList::remove(const std::string& name) {
  reload();
  const int index = getSettingsIndex(name);
  if (index < 0) return;
  sets_.erase(sets_.begin() + index);
  store();
}

void LightImageSettingsList::reload() {
  sets_.clear();
  const auto data = defaults_.dataForKey(LightImageSettingsKey);
  if (!data) return;
  try {
    sets_ = LightImageSettingsUnarchive(*data);
  } catch (const hostlink::ArchiveError& error) {
    // The next save replaces the stored list; the user's old sets stay recoverable.
    if (defaults_.dataForKey(LightImageSettingsUnreadableKey) == data) return;
    defaults_.setData(LightImageSettingsUnreadableKey, *data);
    platform::systemLog(std::string("The stored light and image settings cannot be read (") + error.what() +
                        "); they are kept under \"" + LightImageSettingsUnreadableKey + "\" and the list starts empty.");
  }
}

void LightImageSettingsList::store() {
  // The defaults announce the change, which reads the list back into every window.
  defaults_.setData(LightImageSettingsKey, LightImageSettingsArchive(sets_));
}
