// Text from model files as the link carries it: UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hostclient {

// `text` itself when it is valid UTF-8; otherwise each of its bytes read as Latin-1 (ISO-8859-1),
// what older modellers wrote, re-encoded as UTF-8. Every byte string thus becomes readable text.
std::string utf8FromLegacy(std::string_view text);

}  // namespace hostclient
