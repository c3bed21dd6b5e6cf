#include "presets/PresetText.h"

std::string Utf8Of(const wxString& text) { return text.utf8_string(); }

wxString FromUtf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
