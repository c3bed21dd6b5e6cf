// The colour textures of one model. A texture file is outside input: its header alone may claim
// gigabytes, and a model may name the same file in hundreds of materials. So the size is read
// from the header before any pixel is decoded and held against a budget per texture and per
// model, and each path is decoded once and its pixels shared by every material that names it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/Surface.h"

namespace engine {

struct TextureBudget {
  uint64_t bytesPerTexture;  // of the decoded 32-bit image
  uint64_t bytesPerModel;    // of all decoded images of the model together

  // 8192 x 8192 pixels a texture; an eighth of the machine's memory (at least 512 MiB) a
  // model, since the renderer keeps several copies of every texture.
  static TextureBudget standard();
};

struct DecodedTexture {
  Surface surface;  // blue, green, red, alpha, bottom row first; pixels shared
  bool transparent = false;
};

class TextureCache {
 public:
  explicit TextureCache(TextureBudget budget = TextureBudget::standard()) : budget_(budget) {}

  // The decoded image of `path`, or nothing when the file is unusable: not an absolute path,
  // unreadable, or beyond the budget. Each refusal is logged once, naming the file.
  std::optional<DecodedTexture> load(const std::string& path);
  // Forgets every texture (a model sent again may name files that changed meanwhile).
  void clear();

  void setBudget(TextureBudget budget) { budget_ = budget; }
  uint64_t decodedBytes() const { return decodedBytes_; }

 private:
  std::optional<DecodedTexture> decode(const std::string& path);

  TextureBudget budget_;
  std::map<std::string, std::optional<DecodedTexture>> byPath_;  // refusals are kept too
  uint64_t decodedBytes_ = 0;
};

}  // namespace engine
