#include "platform/SettingsFile.h"

#include <wx/fileconf.h>
#include <wx/log.h>

#include <cstdlib>

namespace platform {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFileName = "OstrelQen Preferences";
}

SettingsFile::SettingsFile() : SettingsFile(defaultUserFile(), defaultMachineFile()) {}

SettingsFile::SettingsFile(fs::path userFile, fs::path machineFile)
    : userFile_(std::move(userFile)), machineFile_(std::move(machineFile)) {}

fs::path SettingsFile::defaultUserFile() {
  fs::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".config";
  }
  return base / "OstrelQen" / kFileName;
}

fs::path SettingsFile::defaultMachineFile() { return fs::path("/etc/xdg/OstrelQen") / kFileName; }

namespace {

long readFrom(wxFileConfig& config, const std::string& key, long fallback) {
  long value = fallback;
  if (!config.Read(wxString::FromUTF8(key), &value, fallback)) value = fallback;
  return value;
}

}  // namespace

// Opened afresh for every read, so the files are read as they are now.
template <class Read>
auto SettingsFile::withConfig(Read read) const {
  // A damaged line is skipped with a wx log message; the settings must never pop up a
  // dialog, so those messages are silenced and the entry simply takes its fallback.
  wxLogNull quiet;
  wxFileConfig config("OstrelQen", wxEmptyString, wxString::FromUTF8(userFile_.string()),
                      wxString::FromUTF8(machineFile_.string()),
                      wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
  // Read only: nothing here may ever write the user's file back.
  config.DisableAutoSave();
  return read(config);
}

long SettingsFile::readInteger(const std::string& key, long fallback) const {
  return withConfig([&](wxFileConfig& config) { return readFrom(config, key, fallback); });
}

TerminationSettings SettingsFile::termination() const {
  return withConfig([](wxFileConfig& config) {
    TerminationSettings settings;
    settings.criteria = readFrom(config, "/RenderingSettingsDialog/Termination/Criteria", settings.criteria);
    settings.time = readFrom(config, "/RenderingSettingsDialog/Termination/Time", settings.time);
    settings.samples = readFrom(config, "/RenderingSettingsDialog/Termination/Samples", settings.samples);
    settings.autoParam = readFrom(config, "/RenderingSettingsDialog/Termination/AutoParam", settings.autoParam);
    return settings;
  });
}

}  // namespace platform
