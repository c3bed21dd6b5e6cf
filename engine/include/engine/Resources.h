// Where the application keeps its resources, and the engine's small platform helpers. The
// executable lives in <app>/bin and its resources in <app>/Resources, in the build tree as in
// an install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// <app>/Resources for an executable at <app>/bin/<name>.
std::filesystem::path ResourceFolderOf(const std::filesystem::path& executable);
// The running executable's resource folder.
std::filesystem::path GetResourcePath();
// The sky kit's data folder inside the resources.
std::wstring GetSilverLiningResourcePath();
// Folder of the background images inside the resources.
std::filesystem::path GetBackgroundFolder();

// File names (last path component) of the regular files in `folder` whose extension is "hdr"
// in any case, in listing order. A missing or unreadable folder gives an empty list.
std::vector<std::wstring> ListBackgroundTextureNames(const std::filesystem::path& folder);
std::vector<std::wstring> GetBackgroundTextureNames();

// File names are UTF-8 on this platform; the engine's texts are 32-bit wide strings.
std::wstring WidenUtf8(const std::string& text);

// Suspends the calling thread for at least that many milliseconds.
void Sleep(uint32_t milliseconds);

}  // namespace engine
