#include "app/OpenPanelFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

OpenPanelFolders& OpenPanelFolders::session() {
  static OpenPanelFolders folders(userHomeFolder());
  return folders;
}

std::filesystem::path OpenPanelFolders::startFolder(OpenPanelKind kind) const {
  const auto last = lastFolders_.find(kind);
  std::error_code error;
  if (last != lastFolders_.end() && std::filesystem::is_directory(last->second, error)) return last->second;
  return home_;
}

void OpenPanelFolders::opened(OpenPanelKind kind, const std::filesystem::path& file) {
  if (file.has_parent_path()) lastFolders_[kind] = file.parent_path();
}

std::filesystem::path userHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? std::filesystem::path(user->pw_dir) : std::filesystem::path();
}
