// The host model's side of the link, kept in a folder: the settings the application stores
// in the model, named buffers (preset records), the preset order and the saved views. Every
// file is written whole to a temporary name and renamed, so a crash never leaves half a file.
#pragma once

#include "hostlink/HXScene.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostclient {

class SettingsStore {
 public:
  // Creates the folder when missing and reads what it holds.
  explicit SettingsStore(std::filesystem::path folder);

  std::optional<std::string> value(const std::string& key) const;
  void setValue(const std::string& key, const std::string& value);
  // Stores them all with one write of the settings file, and none when each value is stored
  // already: every write waits for the disk, and the application waits for the answer.
  void setValues(const std::vector<std::pair<std::string, std::string>>& values);
  // A stored number, or `absent` when the key is missing or does not hold a number.
  double number(const std::string& key, double absent) const;
  void setNumber(const std::string& key, double value);
  void setNumbers(const std::vector<std::pair<std::string, double>>& values);
  // A number as the store keeps it.
  static std::string numberText(double value);

  std::optional<std::vector<uint8_t>> buffer(const std::string& name) const;
  void saveBuffer(const std::string& name, const std::vector<uint8_t>& bytes);
  void removeBuffer(const std::string& name);

  std::optional<std::vector<std::string>> presetOrder() const;
  void setPresetOrder(const std::vector<std::string>& order);

  std::vector<HXScene> scenes() const;
  void setScenes(const std::vector<HXScene>& scenes);

 private:
  // Buffer names come from the other process: they become hexadecimal file names, so no name
  // can point outside the folder.
  std::filesystem::path bufferPath(const std::string& name) const;
  void saveSettings() const;

  std::filesystem::path folder_;
  std::map<std::string, std::string> settings_;
};

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
void writeFileAtomically(const std::filesystem::path& path, const void* bytes, size_t size);
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path);

}  // namespace hostclient
