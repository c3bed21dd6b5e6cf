#include "client/Utf16Text.h"

#include <iconv.h>

namespace hostclient {

bool startsWithUtf16Mark(std::string_view bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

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

}  // namespace hostclient
