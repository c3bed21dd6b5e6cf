#include "hostlink/HXScene.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

HXScene sampleView(const char* name, float seed) {
  HXScene scene;
  scene.name = name;
  scene.eye = HXSIVector3Make(seed, seed + 1, seed + 2);
  scene.direction = HXSIVector3Make(0, 1, -0.25f);
  scene.up = HXSIVector3Make(0, 0, 1);
  scene.fovY = 0.75f;
  scene.useTime = true;
  scene.year = 2025, scene.month = 3, scene.day = 20, scene.hour = 14, scene.min = 30, scene.sec = 5;
  scene.latitude = 47.5f, scene.longitude = -122.25f, scene.sunAzimuth = 190.5f;
  return scene;
}

TEST(SceneArchive, EncodedScenesDecodeUnchanged) {
  std::vector<HXScene> scenes = {sampleView("Entrance", 10), sampleView("Kitchen — north", -4), HXScene{}};
  auto archive = HXSceneArchive(scenes);
  EXPECT_EQ(std::string(archive.begin(), archive.begin() + 8), "bplist00");
  EXPECT_EQ(HXSceneUnarchive(archive), scenes);
}

TEST(SceneArchive, EmptyRootArrayGivesNoScenes) {
  EXPECT_TRUE(HXSceneUnarchive(HXSceneArchive({})).empty());
}

// Builds an archive by hand with libplist, the way another archiver lays it out: the class
// entry first, immutable strings inline, and only the keys the test names.
std::vector<uint8_t> handBuiltArchive(const std::function<void(plist_t scene)>& fill) {
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));
  plist_t classEntry = plist_new_dict();
  plist_dict_set_item(classEntry, "$classname", plist_new_string("HXScene"));
  plist_array_append_item(objects, classEntry);  // 1
  plist_t arrayClass = plist_new_dict();
  plist_dict_set_item(arrayClass, "$classname", plist_new_string("NSMutableArray"));
  plist_array_append_item(objects, arrayClass);  // 2
  plist_t root = plist_new_dict();
  plist_t members = plist_new_array();
  plist_array_append_item(members, plist_new_uid(4));
  plist_dict_set_item(root, "NS.objects", members);
  plist_dict_set_item(root, "$class", plist_new_uid(2));
  plist_array_append_item(objects, root);  // 3
  plist_t scene = plist_new_dict();
  plist_dict_set_item(scene, "$class", plist_new_uid(1));
  fill(scene);
  plist_array_append_item(objects, scene);  // 4
  plist_array_append_item(objects, plist_new_string("Hand made"));  // 5
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_dict_set_item(top, "$version", plist_new_uint(100000));
  plist_t topRefs = plist_new_dict();
  plist_dict_set_item(topRefs, "root", plist_new_uid(3));
  plist_dict_set_item(top, "$top", topRefs);
  plist_dict_set_item(top, "$objects", objects);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(top, &bytes, &length);
  std::vector<uint8_t> out(bytes, bytes + length);
  plist_to_bin_free(bytes);
  plist_free(top);
  return out;
}

TEST(SceneArchive, MissingKeysReadAsNilZeroAndNo) {
  auto archive = handBuiltArchive([](plist_t scene) {
    plist_dict_set_item(scene, "name", plist_new_uid(5));
    plist_dict_set_item(scene, "eye.x", plist_new_real(12.5));
    plist_dict_set_item(scene, "fovY", plist_new_uint(1));  // an integer where a float is read
  });
  auto scenes = HXSceneUnarchive(archive);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].name, "Hand made");
  EXPECT_EQ(scenes[0].eye.x, 12.5f);
  EXPECT_EQ(scenes[0].fovY, 1.0f);
  EXPECT_FALSE(scenes[0].useTime);
  EXPECT_EQ(scenes[0].year, 0);
  EXPECT_EQ(scenes[0].sec, 0);
}

TEST(SceneArchive, BrokenArchivesAreRefused) {
  auto good = HXSceneArchive({sampleView("A", 1)});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not a property list", std::vector<uint8_t>(64, 'x')},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"reference past the objects", handBuiltArchive([](plist_t s) { plist_dict_set_item(s, "name", plist_new_uid(99)); })},
      {"name that is a number", handBuiltArchive([](plist_t s) { plist_dict_set_item(s, "name", plist_new_uint(3)); })},
      {"float that is a string", handBuiltArchive([](plist_t s) { plist_dict_set_item(s, "fovY", plist_new_string("wide")); })},
      {"element of another class", handBuiltArchive([](plist_t s) { plist_dict_set_item(s, "$class", plist_new_uid(2)); })},
      {"class reference that is not a UID", handBuiltArchive([](plist_t s) { plist_dict_set_item(s, "$class", plist_new_uint(1)); })},
  };
  // A valid property list that is not a keyed archive at all.
  plist_t plain = plist_new_array();
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(plain, &bytes, &length);
  cases.push_back({"plain array", std::vector<uint8_t>(bytes, bytes + length)});
  plist_to_bin_free(bytes);
  plist_free(plain);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(HXSceneUnarchive(c.bytes), hostlink::ArchiveError);
  }
}

// Python's own plistlib stands in for the other platform's archiver: it must read what we
// write, and we must read what it writes in the keyed-archive structure.
class PythonInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 is not installed";
    char pattern[] = "/tmp/ostrel-archive-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  int python(const std::string& script) {
    std::ofstream(dir_ + "/check.py") << script;
    return std::system(("/usr/bin/python3 " + dir_ + "/check.py " + dir_).c_str());
  }
  std::string dir_;
};

TEST_F(PythonInterop, PlistlibReadsOurArchive) {
  auto archive = HXSceneArchive({sampleView("Entrance", 10)});
  std::ofstream(dir_ + "/scenes.plist", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                                 static_cast<std::streamsize>(archive.size()));
  int status = python(R"(
import plistlib, sys
top = plistlib.load(open(sys.argv[1] + '/scenes.plist', 'rb'))
assert top['$archiver'] == 'NSKeyedArchiver' and top['$version'] == 100000
objects = top['$objects']
assert objects[0] == '$null'
root = objects[top['$top']['root'].data]
assert objects[root['$class'].data]['$classname'] == 'NSArray'
scene = objects[root['NS.objects'][0].data]
cls = objects[scene['$class'].data]
assert cls['$classname'] == 'HXScene' and cls['$classes'][0] == 'HXScene'
keys = ['name', 'eye.x', 'eye.y', 'eye.z', 'direction.x', 'direction.y', 'direction.z', 'up.x', 'up.y', 'up.z',
        'fovY', 'useTime', 'year', 'month', 'day', 'hour', 'min', 'sec', 'latitude', 'longitude', 'sunAzimuth']
missing = [k for k in keys if k not in scene]
assert not missing, missing
assert objects[scene['name'].data] == 'Entrance'
assert scene['useTime'] is True and scene['year'] == 2025 and abs(scene['eye.x'] - 10) < 1e-6
)");
  EXPECT_EQ(status, 0);
}

TEST_F(PythonInterop, OurDecoderReadsPlistlibsArchive) {
  int status = python(R"(
import plistlib, sys
from plistlib import UID
objects = ['$null',
  {'NS.objects': [UID(2)], '$class': UID(4)},
  {'$class': UID(3), 'name': UID(5), 'eye.x': 1.5, 'eye.y': -2.0, 'eye.z': 60.0, 'fovY': 0.5,
   'useTime': True, 'year': 2031, 'month': 12, 'day': 24, 'hour': 18, 'min': 5, 'sec': 59,
   'latitude': -33.75, 'longitude': 151.25, 'sunAzimuth': 12.0},
  {'$classname': 'HXScene', '$classes': ['HXScene', 'NSObject']},
  {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
  'Harbour view']
top = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': UID(1)}, '$objects': objects}
plistlib.dump(top, open(sys.argv[1] + '/python.plist', 'wb'), fmt=plistlib.FMT_BINARY)
)");
  ASSERT_EQ(status, 0);
  std::ifstream in(dir_ + "/python.plist", std::ios::binary);
  std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), {});
  auto scenes = HXSceneUnarchive(archive);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].name, "Harbour view");
  EXPECT_EQ(scenes[0].eye, HXSIVector3Make(1.5f, -2.0f, 60.0f));
  EXPECT_TRUE(scenes[0].useTime);
  EXPECT_EQ(scenes[0].year, 2031);
  EXPECT_EQ(scenes[0].sec, 59);
  EXPECT_EQ(scenes[0].latitude, -33.75f);
  EXPECT_EQ(scenes[0].up, HXSIVector3Make(0, 0, 0));
}

}  // namespace
