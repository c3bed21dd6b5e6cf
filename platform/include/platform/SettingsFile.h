// The application's settings file "OstrelQen Preferences", in wxFileConfig's format ("[group]"
// lines, "key=value" entries, ";" or "#" comments), from the user's folder ($XDG_CONFIG_HOME/
// OstrelQen/, else ~/.config/OstrelQen/) over the machine's (/etc/xdg/OstrelQen/): an entry in
// the user's file wins. Each read is one pass over the lines; a file over 1 MiB is refused
// with a log line. The system never writes it.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The termination entries under "/RenderingSettingsDialog/Termination/", with the values
// used when an entry or the files are missing.
struct TerminationSettings {
  long criteria = 1;  // 0 time, 1 samples, 2 automatic
  long time = 180;    // seconds
  long samples = 30;
  long autoParam = 1;
};

class SettingsFile {
 public:
  // The standard user and machine files.
  SettingsFile();
  SettingsFile(std::filesystem::path userFile, std::filesystem::path machineFile);

  static std::filesystem::path defaultUserFile();
  static std::filesystem::path defaultMachineFile();

  // Each read takes the files as they are now, so an edit shows at the next rendering start.
  long readInteger(const std::string& key, long fallback) const;
  TerminationSettings termination() const;

 private:
  std::filesystem::path userFile_;
  std::filesystem::path machineFile_;
};

}  // namespace platform
