// Texture references as other machines wrote them, found beside the model.
#include "../hostlink/LinkTestSupport.h"
#include "client/TexturePaths.h"

#include <fstream>

namespace hostclient {
namespace {

using hostlink::testing::TempDir;
namespace fs = std::filesystem;

TEST(TexturePaths, ReferencesFromOtherMachinesFindTheFileBesideTheModel) {
  TempDir dir;
  const fs::path folder = dir.path;
  fs::create_directories(folder / "model" / "Maps" / "wood");
  fs::create_directories(folder / "model" / "textures" / "deeper");
  for (const char* file : {"model/Maps/wood/Oak.jpg", "model/SpiderTex.jpg", "model/my texture.png",
                           "model/textures/DrkWood2.JPG", "model/textures/deeper/buried.png", "outside.png",
                           "model/Maps/outside.png"})
    std::ofstream(folder / file) << "x";
  struct Case {
    const char* reference;
    const char* found;  // relative to the folder; null: not found
  };
  for (const Case& c : std::initializer_list<Case>{
           {".\\SpiderTex.jpg", "SpiderTex.jpg"},
           {"spidertex.JPG", "SpiderTex.jpg"},
           {"maps\\WOOD\\oak.jpg", "Maps/wood/Oak.jpg"},
           {"C:\\Users\\bob\\Models\\Maps\\wood\\Oak.jpg", "Maps/wood/Oak.jpg"},
           {"/home/someone/else/SpiderTex.jpg", "SpiderTex.jpg"},
           {"my%20texture.png", "my texture.png"},
           // Blender's paths relative to its file, also to a folder beside the model's.
           {"//Maps/wood/oak.jpg", "Maps/wood/Oak.jpg"},
           {"//../outside.png", "../outside.png"},
           // Another machine's absolute path: the file's name is looked for in the sub-folders too.
           {"D:\\projects\\test\\models\\OBJ\\drkwood2.jpg", "textures/DrkWood2.JPG"},
           {"/mnt/share/Models/drkwood2.jpg", "textures/DrkWood2.JPG"},
           {"C:\\maps\\buried.png", nullptr},  // only one folder down
           // Never out of the model's folder on a foreign path's "..", nor on a tail of one.
           {"C:\\..\\outside.png", "Maps/outside.png"},
           {"D:\\work\\..\\..\\..\\outside.png", "Maps/outside.png"},
           {"textures\\gone.png", nullptr},
           {"Maps", nullptr},  // a folder is no texture
           {"", nullptr}}) {
    const auto found = findTexture(folder / "model", c.reference);
    if (c.found) {
      ASSERT_TRUE(found) << c.reference;
      EXPECT_TRUE(found->is_absolute()) << c.reference;
      EXPECT_TRUE(fs::equivalent(*found, folder / "model" / c.found)) << c.reference << " found " << *found;
    } else {
      EXPECT_FALSE(found) << c.reference;
    }
  }
}

}  // namespace
}  // namespace hostclient
