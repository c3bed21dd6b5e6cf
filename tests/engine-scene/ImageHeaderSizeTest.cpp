// The size an image file claims, read from its header before anything is decoded: for the
// formats FreeImage cannot read headers of, our own reading must agree with what decoding
// gives, and must see the enormous size a tiny hostile file claims, so that nothing is
// allocated for it. The texture cache then holds such files against its budget however small
// they are, and decodes larger files of these formats once their size is known.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <random>

#include "TestImages.h"
#include "engine/ImageHeaderSize.h"
#include "engine/ImageHelpers.h"
#include "engine/TextureCache.h"
#include "platform/SystemLog.h"

using namespace engine;

namespace {

std::string littleEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string bigEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A GIF's start up to its first image descriptor: no global colour table, one comment
// extension in the way.
std::string gifHeader(uint32_t width, uint32_t height) {
  return "GIF89a" + littleEndian(1, 2) + littleEndian(1, 2) + std::string("\0\0\0", 3) +
         std::string("\x21\xFE\x03" "abc" "\0", 7) + "\x2C" + littleEndian(0, 4) + littleEndian(width, 2) +
         littleEndian(height, 2) + std::string(1, '\0');
}

// An uncompressed 32-bit DDS header.
std::string ddsHeader(uint32_t width, uint32_t height) {
  std::string header = "DDS " + littleEndian(124, 4) + littleEndian(0x100F, 4) + littleEndian(height, 4) +
                       littleEndian(width, 4) + littleEndian(width * 4, 4) + std::string(4 + 4 + 44, '\0');
  header += littleEndian(32, 4) + littleEndian(0x41, 4) + littleEndian(0, 4) + littleEndian(32, 4);
  header += littleEndian(0x00FF0000, 4) + littleEndian(0x0000FF00, 4) + littleEndian(0x000000FF, 4) +
            littleEndian(0xFF000000, 4);
  return header + littleEndian(0x1000, 4) + std::string(16, '\0');
}

// A one-channel, one byte a channel, uncompressed SGI header.
std::string sgiHeader(uint32_t width, uint32_t height) {
  std::string header = bigEndian(474, 2) + std::string("\0\1", 2) + bigEndian(2, 2) + bigEndian(width, 2) +
                       bigEndian(height, 2) + bigEndian(1, 2) + bigEndian(0, 4) + bigEndian(255, 4);
  return header + std::string(512 - header.size(), '\0');
}

std::string codestreamHeader(uint32_t width, uint32_t height) {
  return bigEndian(0xFF4F, 2) + bigEndian(0xFF51, 2) + bigEndian(41, 2) + bigEndian(0, 2) + bigEndian(width, 4) +
         bigEndian(height, 4) + bigEndian(0, 4) + bigEndian(0, 4);
}

std::string jp2Header(uint32_t width, uint32_t height) {
  const std::string signature = bigEndian(12, 4) + "jP  " + bigEndian(0x0D0A870A, 4);
  const std::string fileType = bigEndian(20, 4) + "ftyp" + "jp2 " + bigEndian(0, 4) + "jp2 ";
  const std::string imageHeader = bigEndian(22, 4) + "ihdr" + bigEndian(height, 4) + bigEndian(width, 4) +
                                  bigEndian(3, 2) + std::string("\7\7\0\0", 4);
  return signature + fileType + bigEndian(8 + imageHeader.size(), 4) + "jp2h" + imageHeader;
}

std::string wbmpHeader(uint32_t width, uint32_t height) {
  const auto integer = [](uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value; value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
  };
  return std::string("\0\0", 2) + integer(width) + integer(height);
}

struct Crafted {
  const char* name;
  std::string (*header)(uint32_t width, uint32_t height);
};

const Crafted kCrafted[] = {
    {"claims.gif", gifHeader},        {"claims.dds", ddsHeader},  {"claims.sgi", sgiHeader},
    {"claims.j2k", codestreamHeader}, {"claims.jp2", jp2Header}, {"claims.wbmp", wbmpHeader},
};

class ImageHeaderSizeTest : public testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(ImageHeaderSizeTest, AgreesWithWhatDecodingGives) {
  constexpr uint32_t kWidth = 37, kHeight = 23;
  std::vector<std::string> files;
  // Written by FreeImage where it writes the format, each at a depth it writes. (Its JPEG 2000
  // writer fails on this system, and a decodable codestream is beyond crafting here: those two
  // are checked against their headers' layout only, below.)
  const std::pair<FREE_IMAGE_FORMAT, int> written[] = {{FIF_GIF, 8}, {FIF_WBMP, 1}, {FIF_PNG, 24}};
  for (const auto& [format, bits] : written) {
    FIBITMAP* image = FreeImage_Allocate(kWidth, kHeight, bits);
    const std::string path = folder.file(std::string("written.") + FreeImage_GetFIFExtensionList(format));
    const std::string file = path.substr(0, path.find(','));
    ASSERT_TRUE(FreeImage_Save(format, image, file.c_str(), 0)) << file;
    FreeImage_Unload(image);
    files.push_back(file);
  }
  // The readable formats FreeImage does not write, with their pixels after the header.
  files.push_back(folder.file("crafted.dds"));
  WriteBytes(files.back(), ddsHeader(kWidth, kHeight) + std::string(kWidth * kHeight * 4, '\x40'));
  files.push_back(folder.file("crafted.sgi"));
  WriteBytes(files.back(), sgiHeader(kWidth, kHeight) + std::string(kWidth * kHeight, '\x40'));

  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    FIBITMAP* decoded = GenericLoader(file.c_str(), 0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(decoded), kWidth);
    EXPECT_EQ(FreeImage_GetHeight(decoded), kHeight);
    FreeImage_Unload(decoded);
    EXPECT_EQ(ImageSizeFromHeader(file.c_str()), (ImageExtent{kWidth, kHeight}));
  }
}

TEST_F(ImageHeaderSizeTest, SeesTheEnormousSizeATinyFileClaimsAndNothingIsDecoded) {
  for (const Crafted& c : kCrafted) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.file(c.name);
    WriteBytes(file, c.header(60000, 50000));
    EXPECT_EQ(ImageSizeFromHeader(file.c_str()), (ImageExtent{60000, 50000}));
    EXPECT_EQ(GenericLoader(file.c_str(), 0), nullptr);
  }
}

TEST_F(ImageHeaderSizeTest, AHeaderCutShortHasNoSizeAndAFormatWithoutOneHasNone) {
  for (const Crafted& c : kCrafted) {
    SCOPED_TRACE(c.name);
    const std::string whole = c.header(60000, 50000);
    const std::string file = folder.file(c.name);
    WriteBytes(file, whole.substr(0, std::min<size_t>(8, whole.size() - 1)));
    EXPECT_EQ(ImageSizeFromHeader(file.c_str()), (ImageExtent{0, 0}));
  }
  // Koala pictures are always 320 x 200; nothing to read.
  const std::string koala = folder.file("picture.koa");
  WriteBytes(koala, std::string(10003, '\0'));
  EXPECT_EQ(ImageSizeFromHeader(koala.c_str()), std::nullopt);
}

TEST_F(ImageHeaderSizeTest, TheTextureCacheHoldsTheseFormatsAgainstItsBudgetWhateverTheirFileSize) {
  std::vector<std::string> logged;
  const auto previous = platform::setSystemLogSink([&](const std::string& line) { logged.push_back(line); });
  TextureCache cache(TextureBudget{1024ull * 1024 * 4 * 2, 1024ull * 1024 * 4 * 4});

  // Noise compresses badly: over a mebibyte of GIF for about a million pixels.
  constexpr int kWidth = 1200, kHeight = 1000;
  FIBITMAP* noise = FreeImage_Allocate(kWidth, kHeight, 8);
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = FreeImage_GetScanLine(noise, y);
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<BYTE>(random());
  }
  const std::string large = folder.file("large.gif");
  ASSERT_TRUE(FreeImage_Save(FIF_GIF, noise, large.c_str(), 0));
  FreeImage_Unload(noise);
  ASSERT_GT(std::filesystem::file_size(large), 1u << 20);
  cache.request(large);
  cache.awaitDecodes();
  const TextureCache::Answer texture = cache.request(large);
  ASSERT_EQ(texture.state, TextureCache::State::Ready) << (logged.empty() ? "" : logged.back());
  EXPECT_EQ(texture.texture.surface.width, kWidth);

  const std::string bomb = folder.file("bomb.gif");
  WriteBytes(bomb, gifHeader(16384, 8192));
  EXPECT_EQ(cache.request(bomb).state, TextureCache::State::Refused);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("bomb.gif\" left out: 16384 x 8192 pixels exceed the budget"), std::string::npos)
      << logged.back();
  platform::setSystemLogSink(previous);
}

}  // namespace
