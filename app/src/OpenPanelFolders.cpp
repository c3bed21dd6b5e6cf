#include "app/OpenPanelFolders.h"

#include "platform/UserFolders.h"

OpenPanelFolders& OpenPanelFolders::session() {
  static OpenPanelFolders folders(platform::userHomeFolder());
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
