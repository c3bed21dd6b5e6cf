// The user defaults: a registration domain of fallbacks (registered at start-up, never
// written) under a persistent domain that holds only what the user changed, stored as a
// property list and rewritten atomically whenever it changes.
//
// A stored file that cannot be read or parsed is moved aside as "<file>.corrupt-<time>" and
// the defaults start from the fallbacks; if it cannot be moved aside, nothing is written for
// the rest of the session, so the user's file is never overwritten by a store that failed to
// read it. Main thread only.
#pragma once

#include "platform/Signal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using DefaultsData = std::vector<uint8_t>;
using DefaultsValue = std::variant<bool, int64_t, double, std::string, DefaultsData>;

class UserDefaults {
 public:
  // Uses `file` as the persistent domain (read now if it exists; created on the first change).
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // $XDG_CONFIG_HOME/OstrelQen/ (else ~/.config/OstrelQen/) "Defaults.plist".
  static std::filesystem::path defaultFile();
  // The process's defaults at defaultFile(), made on first use.
  static UserDefaults& standard();

  // Fallbacks; a later registration of the same key replaces the earlier one.
  void registerDefaults(const std::map<std::string, DefaultsValue>& fallbacks);

  // The stored value, else the fallback, else nothing. Values of plist types that these
  // getters do not model (arrays, dictionaries, dates) are kept in the file but read as absent.
  std::optional<DefaultsValue> objectForKey(const std::string& key) const;
  bool isStored(const std::string& key) const;

  // Typed reads convert like the platform's defaults: numbers to each other, bools to 0/1,
  // strings "YES"/"true"/numbers to bools and numbers. Absent or unconvertible: false/0/"".
  bool boolForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  std::string stringForKey(const std::string& key) const;
  std::optional<DefaultsData> dataForKey(const std::string& key) const;

  // Each answers whether the persistent domain is on disk afterwards; a value that could not
  // be written still holds for this session (and is logged).
  bool setBool(const std::string& key, bool value);
  bool setInteger(const std::string& key, int64_t value);
  bool setDouble(const std::string& key, double value);
  bool setString(const std::string& key, const std::string& value);
  bool setData(const std::string& key, const DefaultsData& value);
  bool setObject(const std::string& key, const DefaultsValue& value);
  bool remove(const std::string& key);

  // Called with the key after each change of the persistent domain (a set to the value
  // already stored, or a remove of an absent key, is no change).
  [[nodiscard]] Subscription observe(std::function<void(const std::string& key)> onChange);

  const std::filesystem::path& file() const { return file_; }

  // When the stored file was damaged at start: a short sentence telling the user so, for a
  // status line (the log has what was wrong and where the file went). Handed out once, so
  // that only the first window shows it.
  std::optional<std::string> takeDamagedFileNotice();

 private:
  struct Store;
  bool change(const std::string& key, const std::optional<DefaultsValue>& value);

  std::filesystem::path file_;
  std::unique_ptr<Store> store_;
  std::map<std::string, DefaultsValue> fallbacks_;
  Signal<const std::string&> changed_;
  std::optional<std::string> damagedFileNotice_;
};

}  // namespace platform
