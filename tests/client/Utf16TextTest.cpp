// Model files saved as UTF-16 text import as their UTF-8 text would; other files, binary
// ones with a lucky first two bytes included, are read as they are.
#include "client/Utf16Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../hostlink/LinkTestSupport.h"
#include "client/ModelImport.h"

namespace hostclient {
namespace {

namespace fs = std::filesystem;
using hostlink::testing::TempDir;

// `text` (UTF-8) as UTF-16 with a byte-order mark.
std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(Utf16Text, MarkedUtf16BecomesUtf8AndAnythingElseIsLeftAlone) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    // "v 1 2 3" with an e acute and a character beyond the basic plane (a surrogate pair).
    EXPECT_EQ(utf8FromUtf16(utf16(u"v 1 2 3 \u00E9 \U0001F600", bigEndian)), "v 1 2 3 \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(utf8FromUtf16(utf16(u"", bigEndian)), "");
    EXPECT_EQ(utf8FromUtf16(utf16(std::u16string_view(u"a\0b", 3), bigEndian)), std::nullopt) << "a NUL: binary data";
    EXPECT_EQ(utf8FromUtf16(utf16(u"a\xD800", bigEndian)), std::nullopt) << "a surrogate without its pair";
    EXPECT_EQ(utf8FromUtf16(utf16(u"a\xDC00z", bigEndian)), std::nullopt) << "the second half of a pair alone";
    EXPECT_EQ(utf8FromUtf16(utf16(u"ab", bigEndian) + "c"), std::nullopt) << "half a code unit at the end";
  }
  EXPECT_EQ(utf8FromUtf16("v 1 2 3"), std::nullopt) << "no byte-order mark";
}

// Windows' "Unicode" text, the OBJ file and its material library alike.
TEST(Utf16Text, AUtf16ObjAndItsMaterialLibraryImport) {
  const std::u16string obj = u"mtllib tri.mtl\r\nusemtl Brick\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n";
  const std::u16string mtl = u"newmtl Brick\r\nKd 0.7 0.2 0.1\r\n";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    TempDir dir;
    std::ofstream(fs::path(dir.path) / "tri.obj", std::ios::binary) << utf16(obj, bigEndian);
    std::ofstream(fs::path(dir.path) / "tri.mtl", std::ios::binary) << utf16(mtl, bigEndian);
    const HostModel model = importModel(dir.path + "/tri.obj");
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].faceCount(), 1u);
    const HostMaterial& material = model.materials.at(model.meshes[0].faces[3]);
    EXPECT_EQ(material.name, "Brick");
    // Not Assimp's grey of 0.6 for a material it did not find.
    EXPECT_FLOAT_EQ(material.record.color2.x, 0.7f);
    EXPECT_FLOAT_EQ(material.record.color2.y, 0.2f);
  }
}

// A binary STL whose 80-byte header happens to start like a byte-order mark: its triangle's
// numbers are full of zero bytes, which no UTF-16 text holds.
TEST(Utf16Text, ABinaryFileStartingLikeAMarkIsReadAsItIs) {
  TempDir dir;
  std::string stl(80, ' ');
  stl[0] = '\xFF';
  stl[1] = '\xFE';
  const uint32_t count = 1;
  stl.append(reinterpret_cast<const char*>(&count), 4);
  const float triangle[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  stl.append(reinterpret_cast<const char*>(triangle), sizeof triangle);
  stl.append(2, '\0');
  std::ofstream(fs::path(dir.path) / "part.stl", std::ios::binary) << stl;
  const HostModel model = importModel(dir.path + "/part.stl");
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].faceCount(), 1u);
}

}  // namespace
}  // namespace hostclient
