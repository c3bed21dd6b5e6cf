// The user's own folders, as the desktop names them.
#pragma once

#include <filesystem>

namespace platform {

// $HOME, else the password database's entry for this user; empty when neither names one.
std::filesystem::path userHomeFolder();

// Where the user's settings live: $XDG_CONFIG_HOME when it is an absolute path (a relative one
// is not a valid base), else the home folder's ".config"; empty when there is no home folder.
std::filesystem::path userConfigFolder();

}  // namespace platform
