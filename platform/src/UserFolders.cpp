/*
 * Finds the home folder from HOME or, when that is unset or empty, from the password database. The
 * config folder is XDG_CONFIG_HOME only when it is an absolute path, and otherwise home/.config.
 * An empty path means no folder was found.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::filesystem::path userHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? std::filesystem::path(user->pw_dir) : std::filesystem::path();
}

std::filesystem::path userConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
  const std::filesystem::path home = userHomeFolder();
  return home.empty() ? home : home / ".config";
}

}  // namespace platform
