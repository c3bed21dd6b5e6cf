// The colour textures of one model. A texture file is outside input: its header alone may claim
// gigabytes, and a model may name the same file in hundreds of materials. So the size is read
// from the header before any pixel is decoded and held against a budget per texture and per
// model, and each path is decoded once and its pixels shared by every material that names it.
//
// Decoding a large image takes seconds, so it never happens in the caller: the first request
// for a path checks it and hands the decoding to a few decoding threads shared by every model,
// and answers at once that the texture is on its way. When a decode ends, the arrival handler
// is called (on the decoding thread) and the next request for the path answers with the
// pixels, or with the refusal. Clearing the cache or destroying it drops every decode still in
// flight: its file stops being read and its result is thrown away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
  enum class State { Decoding, Ready, Refused };
  struct Answer {
    State state;
    DecodedTexture texture;  // when Ready
  };

  explicit TextureCache(TextureBudget budget = TextureBudget::standard());
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // Where the texture of `path` stands; the first request starts its decode. A file that is
  // not an absolute path, unreadable, beyond the budget or undecodable is refused, and each
  // refusal is logged once, naming the file.
  Answer request(const std::string& path);
  // True once after one or more decodes have ended, or after announceArrival().
  bool takeArrivals();
  // For a texture answered Ready to a material that takes it later: the next takeArrivals()
  // answers true, as after a decode's end.
  void announceArrival();
  // Lets go of the decoded pixels the materials hold by now; decodes in flight go on. A path
  // requested again afterwards is decoded again.
  void forgetDecoded();
  // Forgets every texture (a model sent again may name files that changed meanwhile) and drops
  // the decodes in flight.
  void clear();
  // Called on a decoding thread whenever one of this cache's decodes ends; never after clear()
  // or the cache's end have returned.
  void setArrivalHandler(std::function<void()> handler);

  void setBudget(TextureBudget budget);
  uint64_t decodedBytes() const;
  // Blocks until none of this cache's decodes is in flight (tools, tests, benchmarks that need
  // every texture before they render).
  void awaitDecodes();

  // Blocks until no decode of any model is running (before the image library shuts down).
  static void finishAllDecodes();
  // Tests: called on the decoding thread before each file is decoded, to hold a decode there.
  static void setDecodeHookForTesting(std::function<void(const std::string& path)> hook);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace engine
