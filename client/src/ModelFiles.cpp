#include "client/ModelFiles.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>

#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/TexturePaths.h"
#include "client/Utf16Text.h"

namespace hostclient {
namespace {

// Reads files from disk, a name in another letter case than the file's included; a UTF-16
// text file comes as a stream of its UTF-8 text (which the inherited Close deletes like any
// other stream).
class ModelFileSystem final : public Assimp::DefaultIOSystem {
 public:
  bool Exists(const char* file) const override {
    return DefaultIOSystem::Exists(file) || (file && findIgnoringCase(file));
  }

  Assimp::IOStream* Open(const char* file, const char* mode) override {
    const bool reading = !std::strchr(mode, 'w') && !std::strchr(mode, 'a');
    Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
    if (!stream && reading && file) {
      if (const auto found = findIgnoringCase(file)) stream = DefaultIOSystem::Open(found->c_str(), mode);
    }
    if (!stream || !reading) return stream;
    return asUtf8Text(stream);
  }

 private:
  Assimp::IOStream* asUtf8Text(Assimp::IOStream* stream) {
    char mark[2] = {};
    const bool marked = stream->Read(mark, 1, 2) == 2 && startsWithUtf16Mark(std::string_view(mark, 2));
    stream->Seek(0, aiOrigin_SET);
    if (!marked) return stream;
    std::string bytes(stream->FileSize(), '\0');
    const size_t read = stream->Read(bytes.data(), 1, bytes.size());
    bytes.resize(read);
    const auto text = utf8FromUtf16(bytes);
    if (!text) {
      stream->Seek(0, aiOrigin_SET);
      return stream;
    }
    DefaultIOSystem::Close(stream);
    auto* copy = new uint8_t[text->size()];
    std::memcpy(copy, text->data(), text->size());
    return new Assimp::MemoryIOStream(copy, text->size(), true);
  }
};

}  // namespace

void readModelFiles(Assimp::Importer& importer) { importer.SetIOHandler(new ModelFileSystem); }

}  // namespace hostclient
