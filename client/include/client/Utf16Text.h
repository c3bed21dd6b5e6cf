// Model files saved as UTF-16 text (Windows' "Unicode" text files): Assimp's text importers
// read bytes and find nothing in them (an OBJ of only NUL-separated letters), so the client
// hands such files over as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Assimp {
class Importer;
}

namespace hostclient {

// The UTF-8 text of `bytes` when they are UTF-16 text with a byte-order mark (either byte
// order): whole code units, surrogates in pairs and no NUL; nothing for anything else, other
// text or binary data.
std::optional<std::string> utf8FromUtf16(std::string_view bytes);

// Makes `importer` read files from disk as before, except that a UTF-16 text file (the model,
// or a file it names, such as an OBJ's material library) arrives as its UTF-8 text.
void readUtf16TextAsUtf8(Assimp::Importer& importer);

}  // namespace hostclient
