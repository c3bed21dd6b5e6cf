// Model files saved as UTF-16 text (Windows' "Unicode" text files): Assimp's text importers
// read bytes and find nothing in them (an OBJ of only NUL-separated letters), so the client
// hands such files over as UTF-8 (`ModelFiles.h`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostclient {

// The UTF-8 text of `bytes` when they are UTF-16 text with a byte-order mark (either byte
// order): whole code units, surrogates in pairs and no NUL; nothing for anything else, other
// text or binary data.
std::optional<std::string> utf8FromUtf16(std::string_view bytes);

// Whether `bytes` begin with a UTF-16 byte-order mark, of either order.
bool startsWithUtf16Mark(std::string_view bytes);

}  // namespace hostclient
