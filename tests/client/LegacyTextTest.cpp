// Model files from older modellers write their names in Latin-1; the link carries UTF-8 only,
// and one such name used to make the whole model fail to send.
#include "../hostlink/LinkTestSupport.h"
#include "ModelFixtures.h"
#include "client/LegacyText.h"
#include "client/ModelImport.h"
#include "hostlink/Wire.h"

#include <filesystem>
#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::TempDir;
using hostlink::wire::isValidUtf8;
namespace fs = std::filesystem;

TEST(LegacyText, InvalidUtf8IsReadAsLatin1AndValidUtf8IsKept) {
  EXPECT_EQ(utf8FromLegacy("Sa\xe9l p\xe2le"), "Sa\xc3\xa9l p\xc3\xa2le");
  EXPECT_EQ(utf8FromLegacy("\xff"), "\xc3\xbf");
  EXPECT_EQ(utf8FromLegacy("d\xc3\xa9j\xc3\xa0 UTF-8"), "d\xc3\xa9j\xc3\xa0 UTF-8");
  EXPECT_EQ(utf8FromLegacy("plain"), "plain");
}

const HostMaterial& named(const HostModel& model, const std::string& name) {
  for (const HostMaterial& material : model.materials)
    if (material.name == name) return material;
  throw std::runtime_error("no material " + name);
}

// Latin-1 material names, file name and texture references: everything the link carries is
// UTF-8, and each texture is still found, whichever encoding its file's name has on disk.
TEST(LegacyText, Latin1ModelArrivesWithReadableNamesAndItsTextures) {
  TempDir dir;
  const fs::path folder = dir.path;
  std::ofstream(folder / "pl\xe2tre.png") << "latin-1 named";          // the name as the author wrote it
  std::ofstream(folder / "b\xc3\xa9ton.png") << "re-encoded when unpacked";  // "béton" in UTF-8
  fixtures::Mesh mesh = fixtures::box({0, 0, 0}, {1, 1, 1}, "Pl\xe2tre");
  mesh.append(fixtures::box({2, 0, 0}, {3, 1, 1}, "B\xe9ton"));
  fixtures::writeObj(folder / "maison d'\xe9t\xe9.obj", mesh,
                     "newmtl Pl\xe2tre\nKd 0.9 0.9 0.8\nmap_Kd pl\xe2tre.png\n"
                     "newmtl B\xe9ton\nKd 0.5 0.5 0.5\nmap_Kd b\xe9ton.png\n");
  ImportOptions options;
  options.embeddedTextureFolder = folder / "store";
  const HostModel model = importModel((folder / "maison d'\xe9t\xe9.obj").string(), options);

  EXPECT_EQ(model.name, "maison d'\xc3\xa9t\xc3\xa9");
  const HostMaterial& plaster = named(model, "Pl\xc3\xa2tre");
  const HostMaterial& concrete = named(model, "B\xc3\xa9ton");
  EXPECT_EQ(concrete.texturePath, (fs::canonical(folder) / "b\xc3\xa9ton.png").string());
  // A path the link cannot carry reaches the renderer as a copy in the store.
  ASSERT_TRUE(isValidUtf8(plaster.texturePath)) << plaster.texturePath;
  ASSERT_FALSE(plaster.texturePath.empty());
  EXPECT_EQ(fs::path(plaster.texturePath).parent_path(), fs::absolute(options.embeddedTextureFolder));
  std::ifstream copy(plaster.texturePath);
  std::string contents;
  std::getline(copy, contents);
  EXPECT_EQ(contents, "latin-1 named");
  for (const HostMaterial& material : model.materials) EXPECT_TRUE(isValidUtf8(material.name)) << material.name;
}

}  // namespace
}  // namespace hostclient
