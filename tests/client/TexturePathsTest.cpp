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
  fs::create_directories(folder / "Maps" / "wood");
  for (const char* file : {"Maps/wood/Oak.jpg", "SpiderTex.jpg", "my texture.png"}) std::ofstream(folder / file) << "x";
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
           {"textures\\gone.png", nullptr},
           {"Maps", nullptr},  // a folder is no texture
           {"", nullptr}}) {
    const auto found = findTexture(folder, c.reference);
    if (c.found) {
      ASSERT_TRUE(found) << c.reference;
      EXPECT_TRUE(found->is_absolute()) << c.reference;
      EXPECT_TRUE(fs::equivalent(*found, folder / c.found)) << c.reference;
    } else {
      EXPECT_FALSE(found) << c.reference;
    }
  }
}

}  // namespace
}  // namespace hostclient
