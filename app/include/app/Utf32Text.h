// The engine's status texts arrive as NUL-terminated 32-bit characters; the interface shows
// UTF-8.
#pragma once

#include <string>

// Decodes the text's bytes as UTF-32 little-endian. Code points that are not characters
// (surrogates, beyond U+10FFFF) become U+FFFD rather than malformed UTF-8.
std::string Utf8FromUtf32(const wchar_t* text);
