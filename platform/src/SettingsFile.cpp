/*
 * Reads integer settings from INI-style files: a user file under the config folder and a
 * machine-wide one, with the user file tried first. Every lookup reopens and scans a file from the
 * top, so readInteger costs one pass over each file it tries, and termination makes four such
 * lookups.
 */
#include "platform/SettingsFile.h"

#include "platform/SystemLog.h"
#include "platform/UserFolders.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFileName = "OstrelQen Preferences";
}

SettingsFile::SettingsFile() : SettingsFile(defaultUserFile(), defaultMachineFile()) {}

SettingsFile::SettingsFile(fs::path userFile, fs::path machineFile)
    : userFile_(std::move(userFile)), machineFile_(std::move(machineFile)) {}

fs::path SettingsFile::defaultUserFile() {
  // Without any home folder there is no user file; a relative path would read the working folder's.
  const fs::path base = userConfigFolder();
  return base.empty() ? base : base / "OstrelQen" / kFileName;
}

fs::path SettingsFile::defaultMachineFile() { return fs::path("/etc/xdg/OstrelQen") / kFileName; }

namespace {

// Far beyond any real settings file; a larger one is refused rather than read.
constexpr uintmax_t kMaxFileBytes = 1u << 20;

// Strips spaces, tabs and carriage returns at both ends, so lines from files with CRLF endings
// still match; all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The value of `name` in `group` ("A/B", no leading slash), read line by line in one pass.
std::optional<std::string> entryIn(const fs::path& file, const std::string& group, const std::string& name) {
  // A missing or unreadable file yields no value, and the caller moves on to the next file.
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  if (error) return std::nullopt;
  if (size > kMaxFileBytes) {
    systemLog("Settings file " + file.string() + " is larger than 1 MiB; its settings are not used.");
    return std::nullopt;
  }
  std::ifstream in(file);
  std::string line, current;
  std::optional<std::string> value;
  // Each later matching line overwrites value, so when a name repeats within its group the last
  // one wins.
  while (std::getline(in, line)) {
    const std::string text = trimmed(line);
    // Blank lines, and lines starting with ';' or '#', are comments.
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text.front() == '[') {
      const size_t close = text.find(']');
      // The section name is what lies between '[' and the first ']', or the rest of the line if
      // there is no ']'. For example, "[ /A/B ]" trims to "/A/B" and then loses its leading
      // slashes to become "A/B".
      current = trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      while (!current.empty() && current.front() == '/') current.erase(0, 1);
      continue;
    }
    const size_t equals = text.find('=');
    // Lines before any section have an empty current group, so they match keys given without a
    // group; lines without '=' are skipped.
    if (equals == std::string::npos || current != group || trimmed(text.substr(0, equals)) != name) continue;
    std::string found = trimmed(text.substr(equals + 1));
    // One pair of surrounding double quotes is removed, so a value written as "42" reads as 42.
    if (found.size() >= 2 && found.front() == '"' && found.back() == '"') found = found.substr(1, found.size() - 2);
    value = found;
  }
  return value;
}

std::optional<long> integerOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  long value = 0;
  // from_chars accepts no leading space or '+', and the end check rejects trailing text, so "12px"
  // and "+5" give no value; an out-of-range number reports an error and gives none too.
  const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (problem != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

long SettingsFile::readInteger(const std::string& key, long fallback) const {
  // The key splits at its last slash. "/RenderingSettingsDialog/Termination/Criteria" gives group
  // "RenderingSettingsDialog/Termination" and name "Criteria"; a key with no slash has the empty
  // group.
  const std::string path = key.front() == '/' ? key.substr(1) : key;
  const size_t slash = path.rfind('/');
  const std::string group = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // An entry in the user's file wins; a damaged one falls back to the machine's, then to `fallback`.
  for (const fs::path& file : {userFile_, machineFile_})
    if (auto value = integerOf(entryIn(file, group, name))) return *value;
  return fallback;
}

TerminationSettings SettingsFile::termination() const {
  TerminationSettings settings;
  // Each field keeps its default value unless one of the files holds a valid integer for it.
  settings.criteria = readInteger("/RenderingSettingsDialog/Termination/Criteria", settings.criteria);
  settings.time = readInteger("/RenderingSettingsDialog/Termination/Time", settings.time);
  settings.samples = readInteger("/RenderingSettingsDialog/Termination/Samples", settings.samples);
  settings.autoParam = readInteger("/RenderingSettingsDialog/Termination/AutoParam", settings.autoParam);
  return settings;
}

}  // namespace platform
