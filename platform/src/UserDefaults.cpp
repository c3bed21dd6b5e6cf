/*
 * Keeps key–value preferences in a property-list dictionary loaded from one file. After each
 * change that alters the dictionary, the whole dictionary is written back through a temp file and
 * a rename. Reads fall back to registered defaults when a key is not stored or holds a node type
 * that cannot be read, and the typed getters convert between booleans, integers, reals and
 * strings. An unreadable file is moved aside; if that fails, it is left in place and the session
 * stops saving. Observers get the changed key after every effective set or remove, whether or not
 * the save worked.
 */
#include "platform/UserDefaults.h"

#include "platform/SystemLog.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Far beyond any real defaults file; a larger file is treated as damaged rather than read.
constexpr uintmax_t kMaxFileBytes = 64u << 20;

// Turns one plist node into a value. Node types not handled below, such as dictionaries or arrays,
// give none, and objectForKey then uses the fallback.
std::optional<DefaultsValue> valueOfNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return DefaultsValue{value != 0};
    }
    case PLIST_UINT: {
      // libplist keeps every integer as 64 bits; negative ones come back in two's complement.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // Reinterpreting the 64 bits as signed restores negative values, so a stored -1 reads as -1
      // again.
      return DefaultsValue{static_cast<int64_t>(value)};
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return DefaultsValue{value};
    }
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      // The library's copy of the string is freed here; a null string reads as empty.
      std::string value = text ? text : "";
      std::free(text);
      return DefaultsValue{std::move(value)};
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      // The bytes are copied into the vector before the library's buffer is freed; a length of
      // zero gives empty data.
      DefaultsData value(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
      std::free(bytes);
      return DefaultsValue{std::move(value)};
    }
    default:
      return std::nullopt;
  }
}

plist_t nodeOfValue(const DefaultsValue& value) {
  struct Make {
    plist_t operator()(bool v) const { return plist_new_bool(v); }
    // Stored as an unsigned node with the same bits; valueOfNode casts them back.
    plist_t operator()(int64_t v) const { return plist_new_uint(static_cast<uint64_t>(v)); }
    plist_t operator()(double v) const { return plist_new_real(v); }
    plist_t operator()(const std::string& v) const { return plist_new_string(v.c_str()); }
    plist_t operator()(const DefaultsData& v) const {
      return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
    }
  };
  return std::visit(Make{}, value);
}

// UTC time written as year, month, day, 'T', hours, minutes, seconds and 'Z', with the digits run
// together; it names a file that was moved aside.
std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Reads a file whole, or else puts the reason in problem: it cannot be sized, it is too large, it
// is empty, or it cannot be read. The constructor treats an empty file as damaged and moves it
// aside.
std::optional<std::string> readWholeFile(const fs::path& file, std::string& problem) {
  std::error_code error;
  uintmax_t size = fs::file_size(file, error);
  if (error) {
    problem = error.message();
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    problem = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return std::nullopt;
  }
  if (size == 0) {
    problem = "the file is empty";
    return std::nullopt;
  }
  // Cleared first so that errno afterwards reflects only the open and the read, and gives a reason
  // when one is set.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) {
    problem = errno ? std::string("it cannot be read: ") + std::strerror(errno) : "it cannot be read";
    return std::nullopt;
  }
  return bytes.str();
}

// Loops over short writes and retries interrupted ones; a write of zero bytes counts as a failure,
// so the loop cannot spin.
bool writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Temp file beside the target, flushed to the disk, then renamed over it: a reader (or a
// crash) sees either the old file or the new one, never a torn one.
bool writeAtomically(const fs::path& file, const std::string& bytes, std::string& problem) {
  std::error_code error;
  // An error creating the folder is ignored here; open then fails and reports the reason.
  fs::create_directories(file.parent_path(), error);
  fs::path temp = file;
  temp += ".tmp";
  // Mode 0600 makes the temp file, and so the file it is renamed to, readable only by its owner;
  // O_TRUNC drops anything left by an earlier failed save.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem = std::string("cannot create ") + temp.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // errno is read right after the failing call, before close can change it.
  if (!ok) problem = std::string("cannot write ") + temp.string() + ": " + std::strerror(errno);
  // A failed close also fails the save. If an earlier step already failed, its reason is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    problem = std::string("cannot close ") + temp.string() + ": " + std::strerror(errno);
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    problem = std::string("cannot replace ") + file.string() + ": " + std::strerror(errno);
  }
  // On any failure the temp file is removed and the target file is left as it was.
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // makes the rename itself durable
    ::close(dir);
  }
  return true;
}

bool equalIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Skips leading spaces and tabs, then parses the number at the front, so "2.5 cm" reads as 2.5,
// while "abc" or blank text gives none.
std::optional<double> parseNumber(const std::string& text) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  double value = 0;
  auto [end, error] = std::from_chars(begin, text.c_str() + text.size(), value);
  if (error != std::errc() || end == begin) return std::nullopt;
  return value;
}

}  // namespace

// Owns the dictionary. writable is cleared when a damaged file could not be moved aside, and
// change then skips every save.
struct UserDefaults::Store {
  plist_t dict = plist_new_dict();
  bool writable = true;
  ~Store() { plist_free(dict); }
};

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)), store_(std::make_unique<Store>()) {
  std::error_code error;
  // If the existence check itself fails, control falls through to the read, which reports the
  // problem.
  if (!fs::exists(file_, error) && !error) return;  // first run: nothing stored yet

  std::string problem;
  if (auto bytes = readWholeFile(file_, problem)) {
    plist_t root = nullptr;
    // On a parse failure root stays null. The 64 MiB size cap keeps the length within the 32-bit
    // argument.
    if (!bytes->empty()) plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    if (root && plist_get_node_type(root) == PLIST_DICT) {
      plist_free(store_->dict);
      store_->dict = root;
      return;
    }
    problem = root ? "it holds a property list, but not a dictionary" : "it is not a property list";
    if (root) plist_free(root);
  }

  // Reached when the file exists but cannot be sized or read, is empty or too large, or holds no
  // dictionary. It is renamed with a timestamp, so the next save does not overwrite it.
  fs::path aside = file_;
  aside += ".corrupt-" + timestamp();
  fs::rename(file_, aside, error);
  if (error) {
    // With the damaged file still in place, change skips every save this session, so that file is
    // never overwritten.
    store_->writable = false;
    systemLogf("User defaults %s cannot be read (%s) nor moved aside (%s); starting from the "
               "fallbacks and leaving the file untouched this session.",
               file_.c_str(), problem.c_str(), error.message().c_str());
    damagedFileNotice_ = "Saved preferences are unreadable; changes are not saved this session.";
    return;
  }
  systemLogf("User defaults %s cannot be read (%s); kept as %s, starting from the fallbacks.",
             file_.c_str(), problem.c_str(), aside.c_str());
  damagedFileNotice_ = "Saved preferences were unreadable and start afresh (old file kept).";
}

// Hands out the notice once and clears it, so later calls get nothing.
std::optional<std::string> UserDefaults::takeDamagedFileNotice() { return std::exchange(damagedFileNotice_, std::nullopt); }

UserDefaults::~UserDefaults() = default;

fs::path UserDefaults::defaultFile() {
  const fs::path base = userConfigFolder();
  // With no home folder, the file goes under a fixed folder in /tmp instead of a path relative to
  // the working folder.
  return (base.empty() ? fs::path("/tmp/.config") : base) / "OstrelQen" / "Defaults.plist";
}

UserDefaults& UserDefaults::standard() {
  // Built on first use, which is when the file is read; a function-local static is initialised
  // once, even when first reached from several threads.
  static UserDefaults defaults(defaultFile());
  return defaults;
}

void UserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& fallbacks) {
  // Merges: a later registration replaces the fallback for the same key and leaves the others.
  for (const auto& [key, value] : fallbacks) fallbacks_[key] = value;
}

bool UserDefaults::isStored(const std::string& key) const {
  // True only for keys in the file's dictionary, even when a fallback exists for the key.
  return plist_dict_get_item(store_->dict, key.c_str()) != nullptr;
}

std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
  if (plist_t node = plist_dict_get_item(store_->dict, key.c_str())) {
    // A stored node of a type valueOfNode cannot read is passed over in favour of the fallback.
    if (auto value = valueOfNode(node)) return value;
  }
  if (auto found = fallbacks_.find(key); found != fallbacks_.end()) return found->second;
  return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return false;
  // A string is true for YES or true in any case, or for a number other than zero: "0.5" is true,
  // while "no" and "0" are false.
  if (auto* text = std::get_if<std::string>(&*value)) {
    if (equalIgnoringCase(*text, "YES") || equalIgnoringCase(*text, "true")) return true;
    auto number = parseNumber(*text);
    return number && *number != 0;
  }
  // Other types go through doubleForKey, so any nonzero number or true counts as true, and data
  // counts as false.
  return doubleForKey(key) != 0;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  // Reals and strings are converted through doubleForKey, so 2.9 and "-2.9" give 2 and -2.
  if (auto* integer = std::get_if<int64_t>(&*value)) return *integer;
  double number = doubleForKey(key);
  // Truncates toward zero; values beyond the integer range (or NaN) read as 0 rather than
  // as undefined behaviour.
  if (!(std::fabs(number) < 9.2e18)) return 0;
  return static_cast<int64_t>(number);
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  struct AsDouble {
    double operator()(bool v) const { return v ? 1 : 0; }
    double operator()(int64_t v) const { return static_cast<double>(v); }
    double operator()(double v) const { return v; }
    // A string that does not start with a number gives 0.
    double operator()(const std::string& v) const { return parseNumber(v).value_or(0); }
    double operator()(const DefaultsData&) const { return 0; }
  };
  return std::visit(AsDouble{}, *value);
}

std::string UserDefaults::stringForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return {};
  struct AsString {
    std::string operator()(bool v) const { return v ? "1" : "0"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      std::ostringstream text;
      // Gives enough digits that the text parses back to the same double; 0.1 prints as
      // 0.10000000000000001.
      text.precision(std::numeric_limits<double>::max_digits10);
      text << v;
      return text.str();
    }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const DefaultsData&) const { return {}; }
  };
  return std::visit(AsString{}, *value);
}

std::optional<DefaultsData> UserDefaults::dataForKey(const std::string& key) const {
  auto value = objectForKey(key);
  // Only data values are returned; values of any other type give none, with no conversion.
  if (auto* data = value ? std::get_if<DefaultsData>(&*value) : nullptr) return *data;
  return std::nullopt;
}

bool UserDefaults::setBool(const std::string& key, bool value) { return setObject(key, value); }
bool UserDefaults::setInteger(const std::string& key, int64_t value) { return setObject(key, value); }
bool UserDefaults::setDouble(const std::string& key, double value) { return setObject(key, value); }
bool UserDefaults::setString(const std::string& key, const std::string& value) { return setObject(key, value); }
bool UserDefaults::setData(const std::string& key, const DefaultsData& value) { return setObject(key, value); }
bool UserDefaults::setObject(const std::string& key, const DefaultsValue& value) { return change(key, value); }
bool UserDefaults::remove(const std::string& key) { return change(key, std::nullopt); }

Subscription UserDefaults::observe(std::function<void(const std::string&)> onChange) {
  return changed_.subscribe(std::move(onChange));
}

// Applies one set or remove, then saves the whole dictionary and tells observers. It returns true
// without writing or notifying when nothing would change: removing an absent key, or setting the
// value already stored.
bool UserDefaults::change(const std::string& key, const std::optional<DefaultsValue>& value) {
  plist_t existing = plist_dict_get_item(store_->dict, key.c_str());
  if (!value && !existing) return true;
  // Values compare only when they hold the same variant type, so setting the real 1.0 over a
  // stored integer 1 counts as a change and is saved.
  if (value && existing && valueOfNode(existing) == value) return true;

  if (value) {
    // plist_dict_set_item frees any node already stored under the key before storing the new one.
    plist_dict_set_item(store_->dict, key.c_str(), nodeOfValue(*value));
  } else {
    plist_dict_remove_item(store_->dict, key.c_str());
  }

  bool written = false;
  if (store_->writable) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(store_->dict, &xml, &length);
    // Exactly length bytes are copied from the XML text.
    std::string bytes(xml ? xml : "", length);
    plist_to_xml_free(xml);
    std::string problem;
    written = writeAtomically(file_, bytes, problem);
    if (!written) systemLogf("User defaults not saved: %s", problem.c_str());
  }
  // Observers hear of the change even when the save failed or was skipped; only the return value
  // tells whether the change reached the file.
  changed_.emit(key);
  return written;
}

}  // namespace platform
