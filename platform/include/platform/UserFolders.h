// The user's own folders, as the desktop names them.
#pragma once

#include <filesystem>

namespace platform {

// $HOME, else the password database's entry for this user; empty when neither names one.
std::filesystem::path userHomeFolder();

}  // namespace platform
