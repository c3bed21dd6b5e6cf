/*
 * Keeps the client's state in one folder. A key–value text file is loaded into memory on
 * construction and rewritten whole whenever something changes. Named binary buffers live in a
 * "buffers" subfolder, alongside a preset order file with one identifier per line and an archive
 * of scenes. Every write goes through writeFileAtomically: it writes a temporary file beside the
 * target, syncs it, then renames it over the target. A reader therefore finds either the old file
 * or the new one.
 */
#include "client/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace hostclient {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "settings";
constexpr const char* kOrderFile = "preset-order";
constexpr const char* kScenesFile = "scenes.archive";

// Each byte becomes two lowercase hex digits, so a name holding slashes or dots still maps to one
// plain file name: "a/" becomes "612f".
std::string hexName(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace

void writeFileAtomically(const fs::path& path, const void* bytes, size_t size) {
  fs::path temporary = path;
  temporary += ".tmp";
  // O_TRUNC discards a temporary left behind by an earlier failed write; mode 0600 leaves the file
  // readable by its owner only.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + temporary.string());
  const auto* at = static_cast<const uint8_t*>(bytes);
  size_t left = size;
  // write may store fewer bytes than asked, so the loop advances by what was written. An
  // interrupted call (EINTR) is simply retried.
  while (left > 0) {
    ssize_t written = write(fd, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int error = errno;
      close(fd);
      unlink(temporary.c_str());
      throw std::system_error(error, std::generic_category(), "cannot write " + temporary.string());
    }
    at += written;
    left -= static_cast<size_t>(written);
  }
  // The data is synced before the rename, so the new contents are on disk before they take the
  // target's name. On any failure the temporary is removed, and the target is left untouched by
  // the rename.
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "cannot replace " + path.string());
  }
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt, while an empty file gives an empty vector.
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

SettingsStore::SettingsStore(fs::path folder) : folder_(std::move(folder)) {
  // This also creates the folder itself if it does not exist.
  fs::create_directories(folder_ / "buffers");
  auto text = readFile(folder_ / kSettingsFile);
  if (!text) return;
  std::istringstream lines(std::string(text->begin(), text->end()));
  std::string line;
  // One "key<TAB>value" per line; keys are ours, values may hold spaces.
  while (std::getline(lines, line)) {
    auto tab = line.find('\t');
    // Lines without a tab are ignored. The value is everything after the first tab, and a repeated
    // key keeps its last value.
    if (tab != std::string::npos) settings_[line.substr(0, tab)] = line.substr(tab + 1);
  }
}

std::optional<std::string> SettingsStore::value(const std::string& key) const {
  auto found = settings_.find(key);
  if (found == settings_.end()) return std::nullopt;
  return found->second;
}

void SettingsStore::setValue(const std::string& key, const std::string& value) { setValues({{key, value}}); }

void SettingsStore::setValues(const std::vector<std::pair<std::string, std::string>>& values) {
  bool changed = false;
  for (const auto& [key, value] : values) {
    // Tabs and line breaks would split the record; the values we keep never need them.
    std::string clean = value;
    for (char& c : clean)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // A new key is inserted, while an existing key holding the same cleaned value is skipped. The
    // file is rewritten at most once per call, and only when something changed.
    auto [at, inserted] = settings_.try_emplace(key, clean);
    if (!inserted && at->second == clean) continue;
    at->second = std::move(clean);
    changed = true;
  }
  if (changed) saveSettings();
}

double SettingsStore::number(const std::string& key, double absent) const {
  auto text = value(key);
  if (!text) return absent;
  double parsed = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
  // The whole text must parse: "1.5x" or an empty value gives `absent`.
  return error == std::errc() && end == text->data() + text->size() ? parsed : absent;
}

std::string SettingsStore::numberText(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // If to_chars fails, the text is empty, which number() later reads back as absent.
  return std::string(text, error == std::errc() ? end : text);
}

void SettingsStore::setNumber(const std::string& key, double value) { setValue(key, numberText(value)); }

void SettingsStore::setNumbers(const std::vector<std::pair<std::string, double>>& values) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [key, value] : values) texts.emplace_back(key, numberText(value));
  setValues(texts);
}

void SettingsStore::saveSettings() const {
  std::string text;
  for (const auto& [key, value] : settings_) text += key + "\t" + value + "\n";
  writeFileAtomically(folder_ / kSettingsFile, text.data(), text.size());
}

fs::path SettingsStore::bufferPath(const std::string& name) const { return folder_ / "buffers" / hexName(name); }

std::optional<std::vector<uint8_t>> SettingsStore::buffer(const std::string& name) const {
  return readFile(bufferPath(name));
}

void SettingsStore::saveBuffer(const std::string& name, const std::vector<uint8_t>& bytes) {
  writeFileAtomically(bufferPath(name), bytes.data(), bytes.size());
}

void SettingsStore::removeBuffer(const std::string& name) {
  std::error_code ignored;
  // A buffer that does not exist is not an error.
  fs::remove(bufferPath(name), ignored);
}

std::optional<std::vector<std::string>> SettingsStore::presetOrder() const {
  auto text = readFile(folder_ / kOrderFile);
  if (!text) return std::nullopt;
  std::vector<std::string> order;
  std::istringstream lines(std::string(text->begin(), text->end()));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) order.push_back(line);
  return order;
}

void SettingsStore::setPresetOrder(const std::vector<std::string>& order) {
  std::vector<std::string> clean;
  for (const auto& guid : order)
    if (!guid.empty() && guid.find('\n') == std::string::npos) clean.push_back(guid);
  std::string text = joinLines(clean);
  writeFileAtomically(folder_ / kOrderFile, text.data(), text.size());
}

std::vector<HXScene> SettingsStore::scenes() const {
  auto archive = readFile(folder_ / kScenesFile);
  // A missing archive gives an empty list.
  if (!archive) return {};
  return HXSceneUnarchive(*archive);
}

void SettingsStore::setScenes(const std::vector<HXScene>& scenes) {
  auto archive = HXSceneArchive(scenes);
  writeFileAtomically(folder_ / kScenesFile, archive.data(), archive.size());
}

}  // namespace hostclient
