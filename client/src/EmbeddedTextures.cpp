#include "client/EmbeddedTextures.h"

#include <assimp/texture.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace hostclient {
namespace fs = std::filesystem;

namespace {

// FNV-1a: a name that changes with the contents, so two models never share a stale file.
uint64_t contentHash(std::span<const uint8_t> bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// The importer's format hint ("png", "jpg") as a file extension: letters and digits only.
std::string extensionFromHint(const char* hint) {
  std::string extension;
  for (size_t i = 0; i < HINTMAXTEXTURELEN && hint[i]; ++i) {
    if (std::isalnum(static_cast<unsigned char>(hint[i]))) extension += char(std::tolower(hint[i]));
  }
  return extension.empty() ? "bin" : extension;
}

// A 32-bit TGA with its first row at the top; aiTexel's order (b, g, r, a) is TGA's own.
std::vector<uint8_t> tgaFile(const aiTexture& texture) {
  const size_t texels = size_t(texture.mWidth) * texture.mHeight;
  std::vector<uint8_t> file(18 + texels * 4);
  file[2] = 2;  // uncompressed true colour
  file[12] = uint8_t(texture.mWidth);
  file[13] = uint8_t(texture.mWidth >> 8);
  file[14] = uint8_t(texture.mHeight);
  file[15] = uint8_t(texture.mHeight >> 8);
  file[16] = 32;
  file[17] = 0x28;  // 8 alpha bits, top-left origin
  for (size_t i = 0; i < texels; ++i) {
    const aiTexel& texel = texture.pcData[i];
    file[18 + i * 4] = texel.b;
    file[19 + i * 4] = texel.g;
    file[20 + i * 4] = texel.r;
    file[21 + i * 4] = texel.a;
  }
  return file;
}

bool writeWhole(const fs::path& path, std::span<const uint8_t> bytes) {
  // Written beside its final name and renamed, so a reader never sees half a file.
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(partial, path, error);
  if (error) fs::remove(partial, error);
  return !error;
}

}  // namespace

std::optional<fs::path> writeEmbeddedTexture(const aiTexture& texture, const fs::path& folder) {
  if (!texture.pcData || texture.mWidth == 0) return std::nullopt;
  // The TGA header holds 16-bit sizes.
  if (texture.mHeight > 0 && (texture.mWidth > 0xFFFF || texture.mHeight > 0xFFFF)) return std::nullopt;
  std::vector<uint8_t> raw;
  std::span<const uint8_t> bytes;
  std::string extension;
  if (texture.mHeight == 0) {  // compressed: mWidth bytes of a PNG, JPEG... file
    bytes = {reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth};
    extension = extensionFromHint(texture.achFormatHint);
  } else {
    raw = tgaFile(texture);
    bytes = raw;
    extension = "tga";
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.", static_cast<unsigned long long>(contentHash(bytes)));
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path path = fs::absolute(folder / (name + extension), error);
  if (error) return std::nullopt;
  if (fs::file_size(path, error) == bytes.size() && !error) return path;
  if (!writeWhole(path, bytes)) return std::nullopt;
  return path;
}

}  // namespace hostclient
