#include "hostlink/KeyedArchive.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace hostlink {

namespace {

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr uint64_t kArchiveVersion = 100000;

plist_t classEntry(const std::string& className) {
  plist_t entry = plist_new_dict();
  plist_t classes = plist_new_array();
  plist_array_append_item(classes, plist_new_string(className.c_str()));
  plist_array_append_item(classes, plist_new_string("NSObject"));
  plist_dict_set_item(entry, "$classes", classes);
  plist_dict_set_item(entry, "$classname", plist_new_string(className.c_str()));
  return entry;
}

class PlistEncoder final : public KeyedEncoder {
 public:
  PlistEncoder(plist_t object, plist_t objects) : object_(object), objects_(objects) {}

  void encodeObject(const std::optional<std::string>& text, const char* key) override {
    uint64_t uid = 0;  // "$null"
    if (text) {
      uid = plist_array_get_size(objects_);
      plist_array_append_item(objects_, plist_new_string(text->c_str()));
    }
    plist_dict_set_item(object_, key, plist_new_uid(uid));
  }
  void encodeFloat(float value, const char* key) override { plist_dict_set_item(object_, key, plist_new_real(value)); }
  void encodeInt32(int32_t value, const char* key) override {
    // The plist integer holds the two's-complement bits; readers take it back as signed.
    plist_dict_set_item(object_, key, plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value))));
  }
  void encodeBool(bool value, const char* key) override { plist_dict_set_item(object_, key, plist_new_bool(value)); }

 private:
  plist_t object_;
  plist_t objects_;
};

// Resolves UIDs within "$objects", refusing any reference out of range.
class ObjectTable {
 public:
  explicit ObjectTable(plist_t objects) : objects_(objects), count_(plist_array_get_size(objects)) {}

  plist_t resolve(plist_t reference, const char* what) const {
    if (plist_get_node_type(reference) != PLIST_UID) throw ArchiveError(std::string(what) + " is not a reference");
    uint64_t uid = 0;
    plist_get_uid_val(reference, &uid);
    if (uid >= count_) throw ArchiveError(std::string(what) + " refers past the archive's objects");
    return plist_array_get_item(objects_, static_cast<uint32_t>(uid));
  }
  bool isNull(plist_t reference) const {
    uint64_t uid = 1;
    plist_get_uid_val(reference, &uid);
    return uid == 0;
  }
  // The class name of an object dictionary.
  std::string classNameOf(plist_t object) const {
    if (plist_get_node_type(object) != PLIST_DICT) throw ArchiveError("an archived object is not a dictionary");
    plist_t classInfo = resolve(plist_dict_get_item(object, "$class"), "$class");
    plist_t name = plist_dict_get_item(classInfo, "$classname");
    if (plist_get_node_type(name) != PLIST_STRING) throw ArchiveError("a class entry has no $classname");
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(name, &length);
    return std::string(text, length);
  }

 private:
  plist_t objects_;
  uint32_t count_;
};

class PlistDecoder final : public KeyedDecoder {
 public:
  PlistDecoder(plist_t object, const ObjectTable& table) : object_(object), table_(table) {}

  std::optional<std::string> decodeString(const char* key) const override {
    plist_t reference = plist_dict_get_item(object_, key);
    if (!reference) return std::nullopt;
    plist_t target = table_.resolve(reference, key);
    if (table_.isNull(reference)) return std::nullopt;
    // Immutable strings are stored as they are; mutable ones as an object with "NS.string".
    if (plist_get_node_type(target) == PLIST_DICT) target = plist_dict_get_item(target, "NS.string");
    if (plist_get_node_type(target) != PLIST_STRING) throw ArchiveError(std::string(key) + " is not a string");
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(target, &length);
    return std::string(text, length);
  }

  float decodeFloat(const char* key) const override {
    plist_t node = plist_dict_get_item(object_, key);
    switch (plist_get_node_type(node)) {
      case PLIST_NONE: return 0.0f;
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return static_cast<float>(value);
      }
      case PLIST_UINT: return static_cast<float>(signedValue(node));
      default: throw ArchiveError(std::string(key) + " is not a number");
    }
  }

  int32_t decodeInt32(const char* key) const override {
    plist_t node = plist_dict_get_item(object_, key);
    switch (plist_get_node_type(node)) {
      case PLIST_NONE: return 0;
      case PLIST_UINT: return static_cast<int32_t>(signedValue(node));
      case PLIST_BOOLEAN: return plist_bool_val_is_true(node) ? 1 : 0;
      default: throw ArchiveError(std::string(key) + " is not an integer");
    }
  }

  bool decodeBool(const char* key) const override {
    plist_t node = plist_dict_get_item(object_, key);
    switch (plist_get_node_type(node)) {
      case PLIST_NONE: return false;
      case PLIST_BOOLEAN: return plist_bool_val_is_true(node) != 0;
      case PLIST_UINT: return signedValue(node) != 0;
      default: throw ArchiveError(std::string(key) + " is not a boolean");
    }
  }

 private:
  static int64_t signedValue(plist_t node) {
    uint64_t bits = 0;
    plist_get_uint_val(node, &bits);
    return static_cast<int64_t>(bits);
  }

  plist_t object_;
  const ObjectTable& table_;
};

}  // namespace

std::vector<uint8_t> archiveArray(const std::string& className, size_t count,
                                  const std::function<void(size_t, KeyedEncoder&)>& encodeElement) {
  PlistPtr top(plist_new_dict(), plist_free);
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));

  plist_t rootArray = plist_new_dict();
  plist_array_append_item(objects, rootArray);
  plist_t members = plist_new_array();
  plist_dict_set_item(rootArray, "NS.objects", members);

  // Class entries come after the objects; their UIDs are known once the objects are written.
  std::vector<plist_t> elementClassRefs;
  for (size_t i = 0; i < count; ++i) {
    plist_t element = plist_new_dict();
    plist_array_append_item(members, plist_new_uid(plist_array_get_size(objects)));
    plist_array_append_item(objects, element);
    plist_t classRef = plist_new_uid(0);
    plist_dict_set_item(element, "$class", classRef);
    elementClassRefs.push_back(plist_dict_get_item(element, "$class"));
    PlistEncoder encoder(element, objects);
    encodeElement(i, encoder);
  }
  uint64_t elementClass = plist_array_get_size(objects);
  plist_array_append_item(objects, classEntry(className));
  for (plist_t reference : elementClassRefs) plist_set_uid_val(reference, elementClass);
  uint64_t arrayClass = plist_array_get_size(objects);
  plist_array_append_item(objects, classEntry("NSArray"));
  plist_dict_set_item(rootArray, "$class", plist_new_uid(arrayClass));

  plist_t topRefs = plist_new_dict();
  plist_dict_set_item(topRefs, "root", plist_new_uid(1));
  plist_dict_set_item(top.get(), "$version", plist_new_uint(kArchiveVersion));
  plist_dict_set_item(top.get(), "$archiver", plist_new_string(kArchiverName));
  plist_dict_set_item(top.get(), "$top", topRefs);
  plist_dict_set_item(top.get(), "$objects", objects);

  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(top.get(), &bytes, &length);
  if (!bytes) throw ArchiveError("could not write the archive");
  std::vector<uint8_t> archive(bytes, bytes + length);
  plist_to_bin_free(bytes);
  return archive;
}

void unarchiveArray(std::span<const uint8_t> archive, const std::string& className,
                    const std::function<void(const KeyedDecoder&)>& decodeElement) {
  static constexpr char kMagic[] = "bplist00";
  if (archive.size() > kMaxArchiveBytes) throw ArchiveError("archive too large");
  if (archive.size() < 8 || std::memcmp(archive.data(), kMagic, 8) != 0)
    throw ArchiveError("not a binary property list");
  plist_t parsed = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(archive.data()), static_cast<uint32_t>(archive.size()), &parsed);
  PlistPtr top(parsed, plist_free);
  if (plist_get_node_type(top.get()) != PLIST_DICT) throw ArchiveError("not a keyed archive");

  plist_t archiver = plist_dict_get_item(top.get(), "$archiver");
  if (plist_get_node_type(archiver) != PLIST_STRING || plist_string_val_compare(archiver, kArchiverName) != 0)
    throw ArchiveError("not a keyed archive: no $archiver");
  plist_t objects = plist_dict_get_item(top.get(), "$objects");
  if (plist_get_node_type(objects) != PLIST_ARRAY) throw ArchiveError("the archive has no $objects");
  plist_t topRefs = plist_dict_get_item(top.get(), "$top");
  if (plist_get_node_type(topRefs) != PLIST_DICT) throw ArchiveError("the archive has no $top");

  ObjectTable table(objects);
  plist_t root = table.resolve(plist_dict_get_item(topRefs, "root"), "root");
  std::string rootClass = table.classNameOf(root);
  if (rootClass != "NSArray" && rootClass != "NSMutableArray")
    throw ArchiveError("the archive's root is a " + rootClass + ", not an array");
  plist_t members = plist_dict_get_item(root, "NS.objects");
  if (plist_get_node_type(members) != PLIST_ARRAY) throw ArchiveError("the root array has no NS.objects");

  uint32_t count = plist_array_get_size(members);
  for (uint32_t i = 0; i < count; ++i) {
    plist_t element = table.resolve(plist_array_get_item(members, i), "array element");
    std::string elementClass = table.classNameOf(element);
    if (elementClass != className) throw ArchiveError("an element is a " + elementClass + ", not a " + className);
    decodeElement(PlistDecoder(element, table));
  }
}

}  // namespace hostlink
