#include "client/LegacyText.h"

#include "hostlink/Wire.h"

namespace hostclient {

std::string utf8FromLegacy(std::string_view text) {
  if (hostlink::wire::isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char byte : text) {
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

}  // namespace hostclient
