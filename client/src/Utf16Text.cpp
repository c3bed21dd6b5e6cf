#include "client/Utf16Text.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>

#include <iconv.h>

#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>

namespace hostclient {
namespace {

bool startsWithUtf16Mark(std::string_view bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// Reads files from disk; a UTF-16 text file comes as a stream of its UTF-8 text (which the
// inherited Close deletes like any other stream).
class Utf8TextFileSystem final : public Assimp::DefaultIOSystem {
 public:
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
    if (!stream || std::strchr(mode, 'w') || std::strchr(mode, 'a')) return stream;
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

std::optional<std::string> utf8FromUtf16(std::string_view bytes) {
  if (!startsWithUtf16Mark(bytes)) return std::nullopt;
  // glibc's "UTF-16" takes the byte order from the mark and leaves the mark out.
  const iconv_t convert = iconv_open("UTF-8", "UTF-16");
  if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string text(bytes.size() * 2, '\0');  // three bytes at most for every two
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* out = text.data();
  size_t outLeft = text.size();
  // Fails on half a code unit and on a surrogate without its pair.
  const bool whole = iconv(convert, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(convert);
  if (!whole) return std::nullopt;
  text.resize(text.size() - outLeft);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

void readUtf16TextAsUtf8(Assimp::Importer& importer) { importer.SetIOHandler(new Utf8TextFileSystem); }

}  // namespace hostclient
