// The files a model names, as Windows lets their names be written: in any letter case.
#include "../hostlink/LinkTestSupport.h"
#include "client/ModelImport.h"
#include "client/TexturePaths.h"

#include <filesystem>
#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::TempDir;
namespace fs = std::filesystem;

// The OBJ names its library as "Mats/TRI.MTL" while the disk holds "mats/tri.mtl", so the material
// can only be found if the folder and the file are both looked up without regard to letter case.
TEST(ModelFiles, AMaterialLibraryNamedInAnotherLetterCaseIsRead) {
  TempDir dir;
  const fs::path folder = dir.path;
  fs::create_directories(folder / "mats");
  std::ofstream(folder / "mats" / "tri.mtl") << "newmtl Brick\nKd 0.7 0.2 0.1\n";
  std::ofstream(folder / "tri.obj") << "mtllib Mats/TRI.MTL\nusemtl Brick\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const HostModel model = importModel((folder / "tri.obj").string());
  ASSERT_EQ(model.meshes.size(), 1u);
  // The fourth entry of the first face is used as the index into the model's materials.
  const HostMaterial& material = model.materials.at(model.meshes[0].faces.at(3));
  EXPECT_EQ(material.name, "Brick");
  // The values 0.7 and 0.2 come from the library's Kd line, so they show that its contents were
  // read.
  EXPECT_FLOAT_EQ(material.record.color2.x, 0.7f);
  EXPECT_FLOAT_EQ(material.record.color2.y, 0.2f);
}

TEST(ModelFiles, EachPartOfAPathIsMatchedWithoutRegardToLetterCase) {
  TempDir dir;
  const fs::path folder = fs::absolute(dir.path);
  fs::create_directories(folder / "OBJ");
  fs::create_directories(folder / "IRR");
  std::ofstream(folder / "OBJ" / "Spider.obj") << "x";
  // The ".." leads back out of IRR, and the result carries the letter case found on disk.
  EXPECT_EQ(findIgnoringCase(folder / "IRR" / ".." / "obj" / "spider.OBJ"), folder / "OBJ" / "Spider.obj");
  EXPECT_EQ(findIgnoringCase(folder / "OBJ" / "Spider.obj"), folder / "OBJ" / "Spider.obj");
  EXPECT_FALSE(findIgnoringCase(folder / "obj" / "ant.obj"));
  // A folder whose name matches still gives no result.
  EXPECT_FALSE(findIgnoringCase(folder / "obj")) << "a folder is no file";
}

}  // namespace
}  // namespace hostclient
