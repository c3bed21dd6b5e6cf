// Preset names and identifiers are wide strings; the application around them speaks UTF-8.
// Both directions convert as UTF-8, so a name comes back exactly as it was typed.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

std::string Utf8Of(const wxString& text);
// Text that is not valid UTF-8 gives an empty string.
wxString FromUtf8(std::string_view text);
