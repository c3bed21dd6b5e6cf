// Textures carried inside a model file, written out as files the renderer can open.
#include <assimp/texture.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "../hostlink/LinkTestSupport.h"
#include "client/EmbeddedTextures.h"

namespace hostclient {
namespace {

namespace fs = std::filesystem;
using hostlink::testing::TempDir;

std::vector<uint8_t> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An aiTexture that does not own its texels (its destructor frees pcData).
struct BorrowedTexture : aiTexture {
  ~BorrowedTexture() { pcData = nullptr; }
};

TEST(EmbeddedTextures, CompressedImageIsWrittenAsItIsOnceUnderAContentName) {
  TempDir dir;
  std::vector<char> png{'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 1, 2, 3};
  BorrowedTexture texture;
  texture.mWidth = unsigned(png.size());  // a compressed texture's byte count
  texture.mHeight = 0;
  texture.pcData = reinterpret_cast<aiTexel*>(png.data());
  std::strcpy(texture.achFormatHint, "../");  // a hostile hint cannot leave the folder
  const auto first = writeEmbeddedTexture(texture, fs::path(dir.path) / "textures");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parent_path(), fs::absolute(fs::path(dir.path) / "textures"));
  EXPECT_EQ(first->extension(), ".bin");
  EXPECT_EQ(bytesOf(*first), std::vector<uint8_t>(png.begin(), png.end()));

  std::strcpy(texture.achFormatHint, "png");
  const auto named = writeEmbeddedTexture(texture, fs::path(dir.path) / "textures");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->extension(), ".png");
  EXPECT_EQ(named->stem(), first->stem()) << "the name follows the contents";

  png.back() = 4;
  const auto changed = writeEmbeddedTexture(texture, fs::path(dir.path) / "textures");
  ASSERT_TRUE(changed);
  EXPECT_NE(*changed, *named) << "other contents, another file: a stale texture is never reused";
  EXPECT_EQ(bytesOf(*named).back(), 3) << "the earlier file is left as it was";
}

TEST(EmbeddedTextures, RawTexelsBecomeATopDownTgaWithAlpha) {
  TempDir dir;
  aiTexel texels[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};  // b, g, r, a
  BorrowedTexture texture;
  texture.mWidth = 2;
  texture.mHeight = 1;
  texture.pcData = texels;
  const auto path = writeEmbeddedTexture(texture, dir.path);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->extension(), ".tga");
  const std::vector<uint8_t> tga = bytesOf(*path);
  ASSERT_EQ(tga.size(), 18u + 8u);
  EXPECT_EQ(tga[2], 2);                  // uncompressed true colour
  EXPECT_EQ(tga[12] | tga[13] << 8, 2);  // width
  EXPECT_EQ(tga[14] | tga[15] << 8, 1);  // height
  EXPECT_EQ(tga[16], 32);
  EXPECT_EQ(tga[17], 0x28);  // eight alpha bits, first row at the top
  EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18, tga.end()), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST(EmbeddedTextures, NothingToWriteOrNowhereToWriteIsNoPath) {
  TempDir dir;
  BorrowedTexture empty;
  EXPECT_FALSE(writeEmbeddedTexture(empty, dir.path));
  aiTexel texel{1, 2, 3, 4};
  BorrowedTexture texture;
  texture.mWidth = texture.mHeight = 1;
  texture.pcData = &texel;
  std::ofstream(fs::path(dir.path) / "file") << "a file, not a folder";
  EXPECT_FALSE(writeEmbeddedTexture(texture, fs::path(dir.path) / "file"));
}

}  // namespace
}  // namespace hostclient
